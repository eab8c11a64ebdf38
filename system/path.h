// The one rule for names that the installer creates below a folder, and the
// small path helpers built on it. Every component that writes, lists or
// refuses item names (extraction, verify, build, the uninstall script, the
// application title) asks these functions, so a name is either safe
// everywhere or nowhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zipsetup {

// "/" or "\": both separate components in stored names and Windows paths.
bool IsSeparator(char c);

// left + sep + right, unless left is empty (gives right) or either side
// already carries the separator at the join.
std::string JoinWithSeparator(std::string_view left, std::string_view right, char separator);

// folder + "\" + name; no backslash is added when folder ends in "\" or "/".
std::string JoinPath(std::string_view folder, std::string_view name);

// The folder part of a path: everything up to and including its last "\",
// "/" or ":" ("C:\App\app.exe" gives "C:\App\"); empty when it has none.
std::string_view PathFolder(std::string_view path);

// The path without its last component, trailing separators ignored; a root
// keeps its separator ("C:\App" gives "C:\", "\\server\share\App" gives
// "\\server\share", "/a" gives "/"). Empty when there is no folder part.
std::string ParentFolder(std::string_view path);

// The last component, trailing separators ignored ("C:\App\" gives "App").
std::string_view LastComponent(std::string_view path);

// Whether two paths name the same place as text: ASCII letters in any case,
// "/" and "\" alike, trailing separators ignored ("C:\App\" and "c:/app").
// Links, short names and "." or ".." components are not resolved.
bool SamePath(std::string_view a, std::string_view b);

// A path made of `folder` (empty: the user's temporary folder from TEMP, else
// TMP), `prefix`, `length` random characters (RandomName), `suffix` and, when
// not empty, "." + `extension`. The file is neither created nor checked.
std::string TempFileName(std::string_view extension, std::string_view folder,
                         std::string_view prefix, std::string_view suffix, int length);

// Why one name component cannot be created below a folder; nothing when it can.
// Refused are "." and ".." (and any name of dots and blanks), a trailing dot
// or blank (Windows drops them, so "a.exe." would land as "a.exe"), control
// characters, the characters Windows refuses in names (< > : " / \ | ? *; a
// ":" would also name a drive or a stream), and device names (CON, PRN, AUX,
// NUL, CONIN$, CONOUT$, COM0-9, LPT0-9 and the superscript-digit forms), in
// any letter case and with any extension ("nul.txt").
std::optional<std::string> UnsafeComponentReason(std::string_view component);
inline bool IsSafeComponent(std::string_view component) {
  return !UnsafeComponentReason(component).has_value();
}

// A stored item name ("/" or "\" as separators) split into the components it
// names below a base folder. Empty and "." components are skipped, and one
// leading separator counts from the base. Nothing when the name could leave
// the base or name something other than a plain file or folder: two leading
// separators, or any unsafe component (UnsafeItemNameReason says which).
std::optional<std::vector<std::string_view>> SafeRelativeComponents(std::string_view name);
// Why SafeRelativeComponents refuses `name` ("network path", "device name
// (\"nul\")"); nothing when it does not.
std::optional<std::string> UnsafeItemNameReason(std::string_view name);

// Whether an item of the package is ever written: its name is safe and a
// file has at least one component (a folder entry may name the base itself).
bool IsInstallableItemName(std::string_view name, bool is_folder);

}  // namespace zipsetup
