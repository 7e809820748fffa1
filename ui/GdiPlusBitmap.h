#pragma once
// The owner of one GDI+ bitmap, the base of the plug-in's pictures
// (ui/GResource.h). Not copyable; used on one thread at a time.
#include "win/GdiPlus.h"

#include <memory>

class CGdiPlusBitmap {
public:
    CGdiPlusBitmap() = default;
    // Deletes the bitmap, if any.
    virtual ~CGdiPlusBitmap();
    CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
    CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

    // The bitmap; null when nothing is loaded. Owned by this object: valid
    // until the next load or the object's end.
    win::gdiplus::Bitmap* bitmap() const { return m_pBitmap.get(); }
    bool empty() const { return !m_pBitmap; }

protected:
    std::unique_ptr<win::gdiplus::Bitmap> m_pBitmap;
};
