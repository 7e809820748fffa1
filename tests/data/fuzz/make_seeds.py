"""Writes the seed inputs of the fuzz targets (run with /usr/bin/python3; the
outputs are committed beside this script). The settings files are encoded
here from the layout documented in services/SettingsFile.h, independently of
the code that reads them."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def settings_file(tolerance, width, colour_mode, layer_mode, colour, tol_mode, islands, combine, optimise,
                  output_kind, layer, spline_mode, wipeout, class_version=8):
    signature = b"serialization::archive"
    out = struct.pack("<Q", len(signature)) + signature
    out += struct.pack("<HBBBBi", 17, 4, 4, 4, 8, 1)  # library version, int/long/float/double sizes, 1
    out += struct.pack("<BI", 0, class_version)  # not tracked, class version
    out += struct.pack("<fddBBIiiiii", 1.3, tolerance, width, colour_mode, layer_mode, colour, tol_mode, islands,
                       combine, optimise, output_kind)
    units = layer.encode("utf-16-le")
    out += struct.pack("<Q", len(units) // 2) + units
    out += struct.pack("<ii", spline_mode, wipeout)
    return out


def write(name, data):
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


def main():
    # The default record, and one with every field away from its default.
    write("settings/default.dat", settings_file(0.001, 0.1, 1, 1, 255, 10, 0, 1, 1, 2, "Kestrava", 0, 0))
    write("settings/custom.dat", settings_file(0.0025, 0.5, 2, 0, 0xFF0000, 1, 1, 0, 0, 11,
                                               "Контуры \U0001F600", 1, 1))
    write("settings/other_version.dat", settings_file(0.001, 0.1, 1, 1, 255, 10, 0, 1, 1, 2, "K", 0, 0,
                                                      class_version=7))

    write("ini/default.ini", "\r\n".join([
        "[tolerance_settings]", "m_automatic_tol = 1", "m_custom_tol = 0", "m_custom_tol_value = 0.001", "",
        "[boundary_settings]", "m_optimize_boundary = 1", "m_genatate_solid_shape = 0", "m_genetate_polyline = 1",
        "m_polyline_width = 0.1", "m_generate_wipeout = 0", "m_combine_wipeout = 1", "",
        "[spline_processing]", "m_standard_mode = 1", "m_accelerated_mode = 0", "",
        "[color_settings]", "m_current_color = 0", "m_random_color = 0", "m_favorite_color = 1",
        "m_favorite_color_value = 255", "",
        "[layer_settings]", "m_current_layer = 0", "m_favorite_layer = 1", "m_favorite_layer_name = Kestrava"]))
    write("ini/odd_values.ini", "\ufeff[TOLERANCE_SETTINGS]\nm_custom_tol = 1\nm_custom_tol_value = 1e-400\n"
          "[boundary_settings]\nm_polyline_width = nan\nm_polyline_width = -2.5\nm_island_detection = 7\n"
          "[color_settings]\nm_favorite_color_value = -1\nm_random_color = yes\n"
          "[layer_settings]\nm_favorite_layer_name = Слой Ω\n")

    # Scripts for the fixture commands: selection with keywords and ALL, a keyword
    # question, the dialogs (a file name line), Esc lines and errors.
    write("script/select_all.scr", "KESTRAVA\nSE\nAB\nALL\n\n")
    write("script/ask_and_cancel.scr", "^C\nKASK\nYes\n_KASK\nmaybe\n")
    write("script/dialogs.scr", "KDIALOGS\nexported.ini\nKDIALOGS\n\nKESTRAVA\n^C\n")
    write("script/signature_crlf.scr", "\ufeffkask\r\nNo\r\n_kestrava\r\nall\r\n\r\nNOSUCH\r\n")


if __name__ == "__main__":
    for folder in ("settings", "ini", "script"):
        os.makedirs(os.path.join(HERE, folder), exist_ok=True)
    main()
