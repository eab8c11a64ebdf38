// The errors of failed Win32 calls, told the one way the toolkit tells them.
#pragma once

#include <string>

namespace zipsetup::ui::win32 {

// Throws Error "Cannot <what> (<call> error <N>)", N being GetLastError's code
// (read first thing); without `call`, "Cannot <what> (error <N>)".
[[noreturn]] void ThrowLastError(const std::string& what, const char* call = nullptr);

}  // namespace zipsetup::ui::win32
