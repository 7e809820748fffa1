#pragma once
// A picture of the module's resources: a PNG file stored as a resource (of
// the type "PNG_DATA" for the plug-in's pictures), read into a GDI+ bitmap.
// The bitmap reads from a moveable memory block holding a copy of the
// resource's bytes, so the block stays allocated and locked for as long as
// the bitmap lives. Not copyable; used on one thread at a time.
#include "ui/GdiPlusBitmap.h"

#include "win/Module.h"
#include "win/Resource.h"

class GResource : public CGdiPlusBitmap {
public:
    GResource() = default;
    // Deletes the bitmap, then unlocks and frees the block.
    ~GResource() override;

    // Releases the picture held before (bitmap and block), then finds the
    // resource by id and type (language 1033) in the module and reads it.
    // True when the bitmap was made. False, with the object left empty (no
    // bitmap, no block), when the resource is missing or empty, a memory or
    // stream step fails, the bytes are not a picture or the painting library
    // is not started.
    bool load(int id, const win::ResourceName& type, win::ModuleHandle instance);

    // The block that holds the bytes the bitmap reads; None when empty.
    win::GlobalHandle buffer() const { return m_hBuffer; }

private:
    void release();

    win::GlobalHandle m_hBuffer = win::GlobalHandle::None;
};
