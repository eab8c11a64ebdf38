/*
 * Converts text between UTF-8 and UTF-16 and shapes it for output and comparison. Narrow and Widen
 * call the system converter twice, first for the length and then to fill a string of that size. No
 * function here keeps state.
 */
#include "tests/e2e/driver/text.h"

#include <windows.h>

#include <cstdio>
#include <cwctype>

namespace driver {

std::string Narrow(const std::wstring& text) {
  // The converter treats a length of zero as an error, so empty text returns early.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), size, out.data(), n, nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), n);
  return out;
}

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::string Quoted(const std::wstring& text) { return "\"" + Narrow(text) + "\""; }

std::string Escaped(const std::string& text) {
  std::string out;
  // Going byte by byte is fine for UTF-8, as no byte of a multi-byte character equals a carriage
  // return or line feed.
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

std::wstring ButtonKey(const std::wstring& text) {
  std::wstring key;
  for (wchar_t c : text) {
    if (c != L'&') key += static_cast<wchar_t>(std::towlower(c));
  }
  return key;
}

std::string Hex(uint32_t rgb) {
  // Six digits and the terminator fit; 0x00FF0A keeps its leading zeros as "00FF0A".
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb));
  return text;
}

}  // namespace driver
