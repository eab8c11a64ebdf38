// Icons: the pictures of an .ico file, and a program's icon group (an
// RT_GROUP_ICON directory whose entries name RT_ICON resources by number).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/pe_resource_tree.h"

namespace zipsetup {

// One picture of an icon, with what the icon's directory says of it.
struct IconImage {
  uint8_t width = 0;  // 0 stands for 256
  uint8_t height = 0;
  uint8_t colour_count = 0;
  uint16_t planes = 0;
  uint16_t bit_count = 0;
  std::string bytes;  // a PNG file, or a BITMAPINFOHEADER and the bits after it
};

using Icon = std::vector<IconImage>;

// The pictures of the icon file `bytes` (ICONDIR, its entries, then PNG or
// bitmap pictures), in the file's order. Planes and bit count that the
// directory leaves 0 are taken from the picture itself. Throws ResourceError
// naming what is wrong: not an icon file, no picture, a picture outside the
// file, pictures that overlap, a picture neither PNG nor bitmap.
Icon ReadIconFile(std::string_view bytes);

// The first icon group of `resources` (in the tree's order, its first
// language) with its pictures, each found by number among the RT_ICON
// resources (the group's language first, else any); nothing when there is
// no group. Throws ResourceError when the group is malformed or names a
// picture twice or one that is not there.
std::optional<Icon> FirstIconGroup(const std::vector<Resource>& resources);

// Puts `icon` in place of the first icon group of `resources`: that group
// (all its languages) and the pictures only it names go, the new pictures
// take the lowest numbers no other RT_ICON has, and the new group keeps the
// old group's name and first language; without a group it becomes group 1,
// language neutral. Throws ResourceError for an icon of no picture or more
// pictures than a group can number.
void ReplaceFirstIconGroup(std::vector<Resource>& resources, const Icon& icon);

}  // namespace zipsetup
