#pragma once
// DejaVu Sans measured straight from its file with FreeType and Cairo, the
// way a reader of the font would, so that tests do not take the layer's own
// measurements as their expected values.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace testwin {

struct MeasuredFont {
    int advance = 0; // of the text, in whole pixels
    int height = 0;  // the line: Windows ascent plus descent at the em
};

// The text at an em of `em` pixels (a height of -em), hinted as the layer's fonts are.
// One face for the process: Cairo keys its caches by the FreeType face, so
// a face freed and made again at the same address would find stale entries.
struct DejaVuFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    cairo_font_face_t* cairoFace = nullptr;
    DejaVuFace()
    {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face), 0);
        cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    }
};

inline MeasuredFont measureDejaVu(int em, const std::string& utf8)
{
    static const DejaVuFace dejaVu; // kept for the process, as Cairo may hold it
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(dejaVu.face, FT_SFNT_OS2));
    MeasuredFont out;
    out.height = static_cast<int>(std::lround(double(em) * os2->usWinAscent / dejaVu.face->units_per_EM) +
                                  std::lround(double(em) * os2->usWinDescent / dejaVu.face->units_per_EM));
    cairo_matrix_t size, identity;
    cairo_matrix_init_scale(&size, em, em);
    cairo_matrix_init_identity(&identity);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_FULL);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    cairo_scaled_font_t* scaled = cairo_scaled_font_create(dejaVu.cairoFace, &size, &identity, options);
    cairo_text_extents_t e;
    cairo_scaled_font_text_extents(scaled, utf8.c_str(), &e);
    out.advance = static_cast<int>(std::lround(e.x_advance));
    cairo_scaled_font_destroy(scaled);
    cairo_font_options_destroy(options);
    return out;
}

} // namespace testwin
