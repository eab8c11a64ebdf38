#include "package/early_items.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "system/path.h"

namespace zipsetup {

namespace {

// A written item's path below the base as the file system may compare it:
// ASCII letters in one case and every other character as '?', which stands
// for any one character (a case rule we do not model must not let two names
// pass as different). Nothing for a name that is never written.
std::optional<std::string> FoldedPath(std::string_view stored_name) {
  const auto parts = SafeRelativeComponents(stored_name);
  if (!parts || parts->empty()) return std::nullopt;
  std::string folded;
  for (const std::string_view part : *parts) {
    if (!folded.empty()) folded += '/';
    for (const char ch : part) {
      const auto c = static_cast<unsigned char>(ch);
      if (c < 0x80) {
        folded += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      } else if ((c & 0xC0) != 0x80) {  // a character's first byte
        folded += '?';
      }
    }
  }
  return folded;
}

bool AlikeUpTo(const std::string& a, const std::string& b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i] && a[i] != '?' && b[i] != '?') return false;
  }
  return true;
}

// Whether writing `other` (a folder when `other_is_folder`) could meet the
// early file's path: the same name, a name inside it, or a file where it
// needs a folder. Folders on its way are no matter.
bool Meets(const std::string& early, const std::string& other, bool other_is_folder) {
  const size_t common = std::min(early.size(), other.size());
  if (!AlikeUpTo(early, other, common)) return false;
  if (early.size() == other.size()) return true;
  if (other.size() > early.size()) return other[common] == '/';
  return early[common] == '/' && !other_is_folder;
}

struct Candidate {
  size_t index;
  std::string path;
  bool met = false;
};

}  // namespace

std::vector<size_t> EarlyItems(const std::vector<ArchiveItem>& items, size_t from, size_t most,
                               int64_t min_packed,
                               const std::function<bool(const ArchiveItem&)>& extracted) {
  // The largest `most`, kept in archive order as they are found: of equal
  // ones the earlier stays, so the choice is the same each time. `most` is
  // a few, so a plain insertion serves.
  if (most == 0) return {};
  std::vector<size_t> large;
  for (size_t i = from; i < items.size(); ++i) {
    const ArchiveItem& item = items[i];
    if (item.is_folder || item.packed_size < min_packed || !extracted(item)) continue;
    if (large.size() == most) {
      auto smallest = large.begin();
      for (auto it = large.begin(); it != large.end(); ++it) {
        if (items[*it].packed_size <= items[*smallest].packed_size) smallest = it;
      }
      if (items[*smallest].packed_size >= item.packed_size) continue;
      large.erase(smallest);
    }
    large.push_back(i);
  }
  std::vector<Candidate> candidates;
  for (const size_t index : large) {
    if (std::optional<std::string> path = FoldedPath(items[index].stored_name)) {
      candidates.push_back({index, std::move(*path)});
    }
  }
  for (size_t i = 0; i < items.size() && !candidates.empty(); ++i) {
    if (!extracted(items[i])) continue;
    const std::optional<std::string> path = FoldedPath(items[i].stored_name);
    if (!path) continue;
    for (Candidate& c : candidates) {
      if (c.index != i && Meets(c.path, *path, items[i].is_folder)) c.met = true;
    }
  }
  std::vector<size_t> early;
  for (const Candidate& c : candidates) {
    if (!c.met) early.push_back(c.index);
  }
  return early;
}

}  // namespace zipsetup
