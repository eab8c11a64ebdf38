// Paths as every file call of ours hands them to Windows: absolute, with the
// "\\?\" prefix that lifts the 260-character limit. The prefixed form stays
// inside the Win32 layer; users and messages see the plain form.
#pragma once

#include <string>
#include <string_view>

namespace zipsetup::win32 {

// `path` (UTF-8, either separator, relative to the current folder or
// absolute) made absolute by Windows' own rules ("." and ".." resolved,
// trailing dots and blanks of a name dropped) and prefixed: "\\?\C:\..." or
// "\\?\UNC\server\share\...". A path already prefixed passes unchanged; one
// Windows cannot make absolute is returned as it is.
std::wstring LongPath(std::string_view path);

// The plain form of a prefixed path, as UTF-8.
std::string DisplayPath(std::wstring_view path);

}  // namespace zipsetup::win32
