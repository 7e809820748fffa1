#pragma once
// Window handles. A handle is an opaque number; None is no window.
#include <cstdint>

namespace win {

enum class WindowHandle : std::uintptr_t { None = 0 };

} // namespace win
