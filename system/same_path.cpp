// Whether two paths name the same place, apart from the other path
// functions: the uninstaller asks it; the setup never does.
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

bool SamePath(std::string_view a, std::string_view b) {
  const auto trimmed = [](std::string_view path) {
    while (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
    return path;
  };
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (IsSeparator(a[i]) && IsSeparator(b[i])) continue;
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

}  // namespace zipsetup
