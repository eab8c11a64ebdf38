// Text as the driver reads and prints it: UTF-8 on the command line and in
// its output, UTF-16 in the windows it steers.
#pragma once

#include <cstdint>
#include <string>

namespace driver {

std::string Narrow(const std::wstring& text);
std::wstring Widen(const std::string& text);

std::wstring Lower(std::wstring text);

// `text` between double quotes, for messages.
std::string Quoted(const std::wstring& text);

// A carriage return written as \r and a line feed as \n, so that a message
// box's text fits on one output line and a script can match it.
std::string Escaped(const std::string& text);

// "&Yes" -> "yes": accelerator marks dropped, letters folded.
std::wstring ButtonKey(const std::wstring& text);

// 0xRRGGBB as six upper-case hex digits.
std::string Hex(uint32_t rgb);

}  // namespace driver
