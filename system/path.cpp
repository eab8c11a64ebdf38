#include "system/path.h"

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
  if (upper.size() < 4 || (!upper.starts_with("COM") && !upper.starts_with("LPT"))) return false;
  const std::string_view digit = std::string_view(upper).substr(3);
  if (digit.size() == 1) return digit[0] >= '0' && digit[0] <= '9';
  // Superscript one, two and three in UTF-8.
  return digit == "\xC2\xB9" || digit == "\xC2\xB2" || digit == "\xC2\xB3";
}

}  // namespace

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

std::string UnsafeComponentReason(std::string_view component) {
  if (component.empty()) return "empty name";
  for (const char ch : component) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) return "control character in the name";
    if (std::string_view("<>:\"/\\|?*").find(ch) != std::string_view::npos) {
      return std::string("\"") + ch + "\" in the name";
    }
  }
  if (component.find_first_not_of(". ") == std::string_view::npos) return "name of dots";
  if (component.back() == '.' || component.back() == ' ') return "name ends in a dot or blank";
  if (IsDeviceStem(component.substr(0, component.find('.')))) return "device name";
  return {};
}

std::optional<std::vector<std::string_view>> SafeRelativeComponents(std::string_view name,
                                                                    std::string* reason) {
  auto refuse = [&](std::string why) -> std::optional<std::vector<std::string_view>> {
    if (reason) *reason = std::move(why);
    return std::nullopt;
  };
  if (name.size() >= 2 && IsSeparator(name[0]) && IsSeparator(name[1])) {
    return refuse("network path");
  }
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i <= name.size()) {
    size_t j = i;
    while (j < name.size() && !IsSeparator(name[j])) ++j;
    const std::string_view part = name.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (std::string why = UnsafeComponentReason(part); !why.empty()) {
      return refuse(why + " (\"" + std::string(part) + "\")");
    }
    parts.push_back(part);
  }
  return parts;
}

bool IsInstallableItemName(std::string_view name, bool is_folder) {
  const auto parts = SafeRelativeComponents(name);
  return parts && (is_folder || !parts->empty());
}

}  // namespace zipsetup
