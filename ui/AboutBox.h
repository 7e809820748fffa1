#pragma once
// The plug-in's about box: a task dialog with the product, the version, the
// product's website, the feedback form and the maker's notice as links, and a
// Close button. Any thread may show it; it returns when the box is closed.
#include "win/Window.h"

// The first argument is not read. The owner is *owner, or no window when
// owner is null. Texts come from the current application context (empty
// between commands); a box that cannot be shown is not reported.
void showAboutBox(int unused, const win::WindowHandle* owner);
