#pragma once
// The resources built into the plug-in module: its two dialog templates, its
// pictures, its icon and its version resource (ids in resources/ResourceIds.h).
// Linking this library gives a build its resource section
// (win/ModuleAttach.h): the module's entry point registers them under its
// instance when it loads and withdraws them when it unloads.
#include "win/DialogTemplate.h"
#include "win/Module.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace resources {

// Registers every resource under the module; false when one of them could
// not be added (a null module, or one that already has it). Nothing is read
// from files: the pictures are compiled in.
bool registerModuleResources(win::ModuleHandle module);

// The templates as they are registered.
win::DialogTemplate settingsDialogTemplate();
win::DialogTemplate progressDialogTemplate();

// The version resource: US English, Unicode (0409, 04B0), FileVersion the
// project's version at build time.
win::VersionResource versionResource();

// A compiled-in picture, drawn at build time (resources/generator), by its file name ("frame130.png");
// empty when there is none.
std::span<const std::uint8_t> embeddedImage(std::string_view name);

} // namespace resources
