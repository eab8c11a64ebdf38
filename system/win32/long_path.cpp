#include "system/win32/long_path.h"

#include <windows.h>

#include "system/win32/utf.h"

namespace zipsetup::win32 {

namespace {

constexpr std::wstring_view kPrefix = L"\\\\?\\";
constexpr std::wstring_view kUncPrefix = L"\\\\?\\UNC\\";

}  // namespace

std::wstring LongPath(std::string_view path) {
  std::wstring w = Widen(path);
  for (wchar_t& c : w) {
    if (c == L'/') c = L'\\';
  }
  if (w.empty() || w.starts_with(kPrefix) || w.starts_with(L"\\\\.\\")) return w;
  DWORD n = ::GetFullPathNameW(w.c_str(), 0, nullptr, nullptr);
  if (n == 0) return w;
  std::wstring full(n, L'\0');
  n = ::GetFullPathNameW(w.c_str(), n, full.data(), nullptr);
  if (n == 0 || n >= full.size()) return w;
  full.resize(n);
  if (full.starts_with(L"\\\\")) return std::wstring(kUncPrefix) + full.substr(2);
  if (full.size() >= 2 && full[1] == L':') return std::wstring(kPrefix) + full;
  return full;
}

std::string DisplayPath(std::wstring_view path) {
  if (path.starts_with(kUncPrefix)) return "\\\\" + Narrow(path.substr(kUncPrefix.size()));
  if (path.starts_with(kPrefix)) return Narrow(path.substr(kPrefix.size()));
  return Narrow(path);
}

}  // namespace zipsetup::win32
