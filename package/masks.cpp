#include "package/masks.h"

#include <string>

#include "system/text.h"

namespace zipsetup {

namespace {

// Wildcard match of upper-cased texts: "*" any run, "?" one byte. Greedy with
// one backtrack point, so the cost stays O(mask x name).
bool Wildcard(std::string_view mask, std::string_view name) {
  size_t m = 0, n = 0, star = std::string_view::npos, mark = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m] == '*') {
      star = m++;
      mark = n;
    } else if (m < mask.size() && (mask[m] == '?' || mask[m] == name[n])) {
      ++m, ++n;
    } else if (star != std::string_view::npos) {
      m = star + 1;
      n = ++mark;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m] == '*') ++m;
  return m == mask.size();
}

}  // namespace

bool MatchesMaskList(std::string_view mask_list, std::string_view name, bool is_folder) {
  std::string path = AsciiUpper(name);
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  if (is_folder) {
    while (!path.empty() && path.back() == '\\') path.pop_back();
  }
  const size_t slash = path.find_last_of('\\');
  const std::string_view last = slash == std::string::npos
                                    ? std::string_view(path)
                                    : std::string_view(path).substr(slash + 1);

  size_t i = 0;
  while (i <= mask_list.size()) {
    size_t j = mask_list.find(';', i);
    if (j == std::string_view::npos) j = mask_list.size();
    const std::string_view part = TrimControl(mask_list.substr(i, j - i));
    i = j + 1;
    if (part.empty()) continue;
    std::string mask = AsciiUpper(part);
    for (char& c : mask) {
      if (c == '/') c = '\\';
    }
    if (mask == "*" || mask == "*.*") return true;
    // A leading separator anchors the mask at the top level: "\INFO.TXT" is
    // the top-level manifest only, never a "docs\Info.txt" of the application.
    if (mask.front() == '\\') {
      if (Wildcard(std::string_view(mask).substr(1), path)) return true;
      continue;
    }
    const bool has_folder = mask.find('\\') != std::string::npos;
    if (Wildcard(mask, has_folder ? std::string_view(path) : last)) return true;
  }
  return false;
}

}  // namespace zipsetup
