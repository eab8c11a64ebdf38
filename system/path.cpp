/*
 * Splits, joins and vets paths as plain text, without asking the file system. Names from a package
 * go through SplitItemName, which cuts at both slashes and hands each kept part to
 * UnsafeComponentReason; the public functions below it differ only in whether they return the
 * parts, the reason or a yes or no. The functions that return views point into the caller's text,
 * so that text must outlive the result.
 */
#include "system/path.h"

#include "system/os_basics.h"
#include "system/text.h"

namespace zipsetup {

namespace {

// The stem of a name (before its first dot, trailing blanks dropped) opens a
// device when it is one of these, whatever the extension.
bool IsDeviceStem(std::string_view stem) {
  while (!stem.empty() && stem.back() == ' ') stem.remove_suffix(1);
  const std::string upper = AsciiUpper(stem);
  for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}) {
    if (upper == device) return true;
  }
  // The length test also keeps substr(3) below from being left with nothing to compare.
  if (upper.size() < 4 || (!upper.starts_with("COM") && !upper.starts_with("LPT"))) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  // One character only: "COM1" is a device, while "COM10" leaves "10" and is an ordinary name.
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  // Superscript one, two and three in UTF-8.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string JoinWithSeparator(std::string_view left, std::string_view right, char separator) {
  if (left.empty()) return std::string(right);
  std::string out(left);
  // The empty test guards front(); joining "a" with an empty right side gives "a/".
  if (left.back() != separator && (right.empty() || right.front() != separator)) {
    out += separator;
  }
  out += right;
  return out;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (out.empty() || (out.back() != '\\' && out.back() != '/')) out += '\\';
  out += name;
  return out;
}

std::string_view PathFolder(std::string_view path) {
  const size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
}

std::string ParentFolder(std::string_view path) {
  std::string_view trimmed = path;
  // The ':' test stops the trimming at a drive root, so "C:\" is not cut down to "C:".
  while (trimmed.size() > 1 && IsSeparator(trimmed.back()) && trimmed[trimmed.size() - 2] != ':') {
    trimmed.remove_suffix(1);
  }
  // For "C:\App\bin" the last separator is at 6 and is dropped, giving "C:\App"; for "C:\App" it
  // is at 2, after the colon, and stays. A root such as "C:\" comes back unchanged, so a loop that
  // climbs must stop when the result equals its input.
  const size_t last = trimmed.find_last_of("\\/:");
  if (last == std::string_view::npos) return {};
  size_t length = last + 1;
  // Drop the separator itself unless it is the root's: "C:\" and a leading
  // "\" or "\\" keep theirs.
  if (last > 0 && IsSeparator(trimmed[last]) && !IsSeparator(trimmed[last - 1]) &&
      trimmed[last - 1] != ':') {
    length = last;
  }
  return std::string(trimmed.substr(0, length));
}

std::string_view LastComponent(std::string_view path) {
  while (!path.empty() && IsSeparator(path.back())) path.remove_suffix(1);
  // Unlike in PathFolder, ':' is no boundary here: "C:app" comes back whole.
  const size_t last = path.find_last_of("\\/");
  return last == std::string_view::npos ? path : path.substr(last + 1);
}

std::optional<std::string> UnsafeComponentReason(std::string_view component) {
  if (component.empty()) return "empty name";
  for (const char ch : component) {
    // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass for control
    // characters without this cast.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return "control character in the name";
    if (std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos) {
      return std::string("\"") + ch + "\" in the name";
    }
  }
  if (component.find_first_not_of(". ") == std::string_view::npos) return "name of dots";
  if (component.back() == '.' || component.back() == ' ') return "name ends in a dot or blank";
  // The stem ends at the first dot, so "nul.tar.gz" is tested as "nul"; without a dot, find gives
  // npos and the whole name is tested.
  if (IsDeviceStem(component.substr(0, component.find('.')))) return "device name";
  return std::nullopt;
}

namespace {

// Splits `name` into `parts` as SafeRelativeComponents does; why it refuses
// the name, else nothing.
std::optional<std::string> SplitItemName(std::string_view name,
                                         std::vector<std::string_view>& parts) {
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) return "network path";
  size_t i = 0;
  // The bound includes size() so that an empty last part is still visited; i then becomes size() +
  // 1 and ends the loop. "a//b/" yields "a", "", "b", "" and keeps "a" and "b".
  while (i <= name.size()) {
    size_t j = i;
    while (j < name.size() && !IsSeparator(name[j])) ++j;
    const std::string_view part = name.substr(i, j - i);
    i = j + 1;
    // ".." is not skipped here, so it reaches the check below and is refused as a name of dots.
    if (part.empty() || part == ".") continue;
    if (std::optional<std::string> why = UnsafeComponentReason(part)) {
      return *why + " (\"" + std::string(part) + "\")";
    }
    parts.push_back(part);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string_view>> SafeRelativeComponents(std::string_view name) {
  std::vector<std::string_view> parts;
  // Parts gathered before the refused one are dropped with it: a name is taken whole or not at
  // all.
  if (SplitItemName(name, parts)) return std::nullopt;
  return parts;
}

std::optional<std::string> UnsafeItemNameReason(std::string_view name) {
  std::vector<std::string_view> parts;
  return SplitItemName(name, parts);
}

bool IsInstallableItemName(std::string_view name, bool is_folder) {
  const auto parts = SafeRelativeComponents(name);
  return parts && (is_folder || !parts->empty());
}

}  // namespace zipsetup
