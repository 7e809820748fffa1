#include "resources/ModuleResources.h"
#include "resources/ResourceIds.h"

#include "win/ModuleAttach.h"
#include "win/Resource.h"

#include <string>

namespace resources {

namespace {

std::vector<std::uint8_t> bytesOf(std::string_view name)
{
    const auto file = embeddedImage(name);
    return {file.begin(), file.end()};
}

// Linking this file is what gives a build its resources, as the resource
// compiler's output does on the platform.
[[maybe_unused]] const win::ResourceSection linkedBefore = win::linkResourceSection(&registerModuleResources);

} // namespace

bool registerModuleResources(win::ModuleHandle module)
{
    bool ok = win::addDialogResource(module, settingsDialogTemplate());
    ok = win::addDialogResource(module, progressDialogTemplate()) && ok;
    for (int id = IdbFrameFirst; id < IdbFrameFirst + IdbFrameCount; ++id)
        ok = win::addResource(module, PngType, id, bytesOf("frame" + std::to_string(id) + ".png")) && ok;
    for (const int id : {IdbButtonStrip, IdbApplyButtonStrip})
        ok = win::addResource(module, PngType, id, bytesOf("button" + std::to_string(id) + ".png")) && ok;
    ok = win::addPngIconResource(module, IdiMain, {bytesOf("icon128_16.png"), bytesOf("icon128_32.png")}) && ok;
    ok = win::addResource(module, win::RtVersion, win::VersionResourceId, win::versionResourceBytes(versionResource())) && ok;
    return ok;
}

} // namespace resources
