// The resources of a Windows program as a flat list of leaves, each named by
// the three levels of the tree: type, name and language. Read from a
// resource section with every offset checked, and written as a new one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zipsetup {

// Resource types used here.
inline constexpr uint32_t kTypeIcon = 3;
inline constexpr uint32_t kTypeGroupIcon = 14;
inline constexpr uint32_t kTypeVersion = 16;
inline constexpr uint32_t kTypeManifest = 24;

// A type or name: a number, or a string (a named entry).
struct ResourceId {
  bool named = false;
  uint32_t number = 0;  // when not named
  std::u16string name;  // when named

  static ResourceId Number(uint32_t n) { return {false, n, {}}; }
  // The order of the tree: named entries first, by their UTF-16 units, then
  // numbers ascending.
  friend bool operator<(const ResourceId& a, const ResourceId& b);
  friend bool operator==(const ResourceId& a, const ResourceId& b) = default;
};

struct Resource {
  ResourceId type;
  ResourceId name;
  uint32_t language = 0;
  uint32_t code_page = 0;
  std::string data;
};

// The leaves of the resource tree whose root directory is `directory_at`
// bytes into `section` (the bytes of the section that holds it, which begins
// at `section_address` in the image), in the tree's order. Throws
// ResourceError naming what is wrong: an entry, string or data outside the
// section, a tree deeper or shallower than three levels, a directory
// reached twice, one leaf named twice, more data than the section holds.
std::vector<Resource> ReadResourceTree(std::string_view section, uint32_t section_address,
                                       uint32_t directory_at);

// A resource section for `resources`, to begin at `section_address` in the
// image: the directories, the data entries, the names, then each resource's
// data at 8-byte alignment. Leaves are sorted into the tree's order; of two
// with the same type, name and language the first is kept. The same input
// gives the same bytes. Never fails.
std::string WriteResourceTree(const std::vector<Resource>& resources, uint32_t section_address);

}  // namespace zipsetup
