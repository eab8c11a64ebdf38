// UTF-8 <-> UTF-16 at the Windows boundary: every call into Windows uses the
// W functions with text converted here.
#pragma once

#include <string>
#include <string_view>

namespace zipsetup::win32 {

// Invalid UTF-8 becomes U+FFFD; never fails.
std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view utf16);

}  // namespace zipsetup::win32
