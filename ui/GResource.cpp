#include "ui/GResource.h"

#include <cstring>
#include <new>

GResource::~GResource() { release(); }

void GResource::release()
{
    // The bitmap goes first: it reads from the block.
    m_pBitmap.reset();
    if (m_hBuffer != win::GlobalHandle::None) {
        win::globalUnlock(m_hBuffer);
        win::globalFree(m_hBuffer);
        m_hBuffer = win::GlobalHandle::None;
    }
}

bool GResource::load(int id, const win::ResourceName& type, win::ModuleHandle instance)
{
    release();

    const win::ResourceHandle found = win::findResource(instance, id, type);
    if (found == win::ResourceHandle::None) return false;
    const std::uint32_t size = win::sizeofResource(instance, found);
    if (size == 0) return false;
    const win::LoadedResource loaded = win::loadResource(instance, found);
    const std::uint8_t* bytes = loaded == win::LoadedResource::None ? nullptr : win::lockResource(loaded);
    if (!bytes) return false;

    const win::GlobalHandle block = win::globalAlloc(win::GmemMoveable, size);
    if (block == win::GlobalHandle::None) return false;
    void* copy = win::globalLock(block);
    if (!copy) {
        win::globalFree(block);
        return false;
    }
    std::memcpy(copy, bytes, size);

    // The stream must not free the block: the bitmap still reads from it.
    std::unique_ptr<win::Stream> stream = win::createStreamOnGlobal(block, false);
    if (!stream) {
        win::globalUnlock(block);
        win::globalFree(block);
        return false;
    }
    std::unique_ptr<win::gdiplus::Bitmap> made;
    try {
        made = std::make_unique<win::gdiplus::Bitmap>(*stream);
    } catch (const std::bad_alloc&) {
        // Out of memory is a failed load like any other: nothing stays behind.
        stream.reset();
        win::globalUnlock(block);
        win::globalFree(block);
        return false;
    }
    stream.reset();
    if (made->lastStatus() != win::gdiplus::Status::Ok) {
        made.reset();
        win::globalUnlock(block);
        win::globalFree(block);
        return false;
    }
    m_pBitmap = std::move(made);
    m_hBuffer = block;
    return true;
}
