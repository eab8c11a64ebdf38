// Code page 437 (the original DOS code page) to UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace zipsetup {

// Each byte of `bytes` read as code page 437, as UTF-8.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace zipsetup
