#include "package/pe_icon.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "package/byte_cursor.h"
#include "package/resource_error.h"

namespace zipsetup {

namespace {

// The fields an icon group's entry and an icon file's entry share, in their
// order: width, height, colour count, a reserved byte, planes, bits.
IconImage ReadPictureHeader(ByteReader& r) {
  IconImage image;
  image.width = r.U8();
  image.height = r.U8();
  image.colour_count = r.U8();
  r.Skip(1);
  image.planes = r.U16();
  image.bit_count = r.U16();
  return image;
}

constexpr uint16_t kIconType = 1;  // ICONDIR.idType of an icon (2 is a cursor)
constexpr size_t kDirectorySize = 6;
constexpr size_t kFileEntrySize = 16;
constexpr size_t kGroupEntrySize = 14;
constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr size_t kPngHeaderEnd = 8 + 8 + 13;  // signature, IHDR length and type, IHDR data
constexpr uint32_t kBitmapHeaderSize = 40;    // BITMAPINFOHEADER; later versions are longer
constexpr size_t kMaxPictures = 0xFFFF;       // group entries name pictures by 16-bit number

bool IsPng(std::string_view picture) { return picture.substr(0, 8) == kPngSignature; }

// Fills in planes and bits per pixel where the directory leaves them 0, as
// some icon makers do for PNG pictures: the system picks a picture by them.
// Throws ResourceError when the picture is neither PNG nor bitmap.
void CompleteFromPicture(IconImage& image, size_t index) {
  const std::string_view picture = image.bytes;
  uint16_t bits = 0;
  if (IsPng(picture)) {
    if (picture.size() < kPngHeaderEnd || picture.substr(12, 4) != "IHDR") {
      throw ResourceError("picture " + std::to_string(index + 1) + " is a PNG without its header");
    }
    const auto depth = static_cast<uint8_t>(picture[24]);
    const auto colour = static_cast<uint8_t>(picture[25]);
    const int channels = colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1;
    bits = static_cast<uint16_t>(depth * channels);
  } else {
    ByteReader header(picture);
    const uint32_t header_size = header.U32();
    if (header_size < kBitmapHeaderSize || header_size > picture.size()) {
      throw ResourceError("picture " + std::to_string(index + 1) + " is neither PNG nor bitmap");
    }
    header.Skip(8);  // width, height
    header.Skip(2);  // planes
    bits = header.U16();
  }
  if (image.planes == 0) image.planes = 1;
  if (image.bit_count == 0) image.bit_count = bits;
}

// The group directory for `icon`, whose pictures are numbered `numbers`.
std::string GroupBytes(const Icon& icon, const std::vector<uint16_t>& numbers) {
  std::string out;
  ByteWriter w(out);
  w.U16(0);
  w.U16(kIconType);
  w.U16(static_cast<uint16_t>(icon.size()));
  for (size_t i = 0; i < icon.size(); ++i) {
    const IconImage& image = icon[i];
    w.U8(image.width);
    w.U8(image.height);
    w.U8(image.colour_count);
    w.U8(0);
    w.U16(image.planes);
    w.U16(image.bit_count);
    w.U32(static_cast<uint32_t>(image.bytes.size()));
    w.U16(numbers[i]);
  }
  return out;
}

// The picture numbers a group's bytes name. Throws ResourceError when the
// bytes are not a group directory.
std::vector<uint16_t> GroupNumbers(std::string_view group, std::vector<IconImage>* entries) {
  ByteReader r(group);
  if (r.Left() < kDirectorySize) throw ResourceError("an icon group is shorter than its header");
  r.Skip(2);
  const uint16_t type = r.U16();
  const size_t count = r.U16();
  if (type != kIconType) throw ResourceError("an icon group is not of icons");
  if (r.Left() < count * kGroupEntrySize) {
    throw ResourceError("an icon group counts " + std::to_string(count) +
                        " pictures but holds fewer");
  }
  std::vector<uint16_t> numbers;
  for (size_t i = 0; i < count; ++i) {
    IconImage image = ReadPictureHeader(r);
    r.Skip(4);  // the picture's size: its resource's size counts
    numbers.push_back(r.U16());
    if (entries) entries->push_back(std::move(image));
  }
  return numbers;
}

bool IsGroup(const Resource& r) { return !r.type.named && r.type.number == kTypeGroupIcon; }
bool IsPicture(const Resource& r) { return !r.type.named && r.type.number == kTypeIcon; }

// The first group in the tree's order.
const Resource* FirstGroup(const std::vector<Resource>& resources) {
  const Resource* first = nullptr;
  for (const Resource& r : resources) {
    if (!IsGroup(r)) continue;
    if (!first || std::tie(r.name, r.language) < std::tie(first->name, first->language)) {
      first = &r;
    }
  }
  return first;
}

}  // namespace

Icon ReadIconFile(std::string_view bytes) {
  ByteReader r(bytes);
  if (r.Left() < kDirectorySize) throw ResourceError("not an icon file (shorter than its header)");
  const uint16_t reserved = r.U16();
  const uint16_t type = r.U16();
  const size_t count = r.U16();
  if (reserved != 0 || type != kIconType) {
    throw ResourceError("not an icon file (its header is not that of an icon)");
  }
  if (count == 0) throw ResourceError("the icon file holds no picture");
  if (r.Left() < count * kFileEntrySize) {
    throw ResourceError("the icon file counts " + std::to_string(count) +
                        " pictures but is too short for their entries");
  }
  Icon icon;
  uint64_t total = 0;
  for (size_t i = 0; i < count; ++i) {
    IconImage image = ReadPictureHeader(r);
    const uint64_t size = r.U32();
    const uint64_t offset = r.U32();
    if (size == 0 || offset > bytes.size() || size > bytes.size() - offset) {
      throw ResourceError("picture " + std::to_string(i + 1) + " of the icon file (" +
                          std::to_string(size) + " bytes at " + std::to_string(offset) +
                          ") lies outside the file's " + std::to_string(bytes.size()) + " bytes");
    }
    // Pictures that share their bytes would let a small file claim any amount.
    total += size;
    if (total > bytes.size()) throw ResourceError("the icon file's pictures overlap");
    image.bytes = std::string(bytes.substr(static_cast<size_t>(offset), static_cast<size_t>(size)));
    CompleteFromPicture(image, i);
    icon.push_back(std::move(image));
  }
  return icon;
}

std::optional<Icon> FirstIconGroup(const std::vector<Resource>& resources) {
  const Resource* group = FirstGroup(resources);
  if (!group) return std::nullopt;
  Icon icon;
  const std::vector<uint16_t> numbers = GroupNumbers(group->data, &icon);
  // Each picture once, so that the copies are no more than the resources hold.
  if (std::set<uint16_t>(numbers.begin(), numbers.end()).size() != numbers.size()) {
    throw ResourceError("the icon group names a picture twice");
  }
  for (size_t i = 0; i < numbers.size(); ++i) {
    const Resource* picture = nullptr;
    for (const Resource& r : resources) {
      if (!IsPicture(r) || r.name.named || r.name.number != numbers[i]) continue;
      if (!picture || r.language == group->language) picture = &r;
    }
    if (!picture) {
      throw ResourceError("the icon group names picture " + std::to_string(numbers[i]) +
                          ", which is not there");
    }
    icon[i].bytes = picture->data;
  }
  return icon;
}

void ReplaceFirstIconGroup(std::vector<Resource>& resources, const Icon& icon) {
  if (icon.empty()) throw ResourceError("the icon holds no picture");
  if (icon.size() > kMaxPictures) throw ResourceError("the icon holds too many pictures");
  Resource group;
  group.type = ResourceId::Number(kTypeGroupIcon);
  group.name = ResourceId::Number(1);
  if (const Resource* old = FirstGroup(resources)) {
    group.name = old->name;
    group.language = old->language;
  }
  // The old group's pictures, unless a group that stays names them too.
  std::set<uint16_t> unused, kept;
  for (const Resource& r : resources) {
    if (!IsGroup(r)) continue;
    // A malformed group names nothing that could be kept or taken away.
    std::vector<uint16_t> numbers;
    try {
      numbers = GroupNumbers(r.data, nullptr);
    } catch (const ResourceError&) {
    }
    (r.name == group.name ? unused : kept).insert(numbers.begin(), numbers.end());
  }
  for (const uint16_t n : kept) unused.erase(n);
  std::erase_if(resources, [&](const Resource& r) {
    if (IsGroup(r)) return r.name == group.name;
    return IsPicture(r) && !r.name.named && r.name.number <= 0xFFFF &&
           unused.count(static_cast<uint16_t>(r.name.number)) != 0;
  });
  std::set<uint32_t> taken;
  for (const Resource& r : resources) {
    if (IsPicture(r) && !r.name.named) taken.insert(r.name.number);
  }
  std::vector<uint16_t> numbers;
  for (uint32_t n = 1; numbers.size() < icon.size(); ++n) {
    if (n > 0xFFFF) throw ResourceError("no numbers are left for the icon's pictures");
    if (taken.count(n) == 0) numbers.push_back(static_cast<uint16_t>(n));
  }
  for (size_t i = 0; i < icon.size(); ++i) {
    Resource picture;
    picture.type = ResourceId::Number(kTypeIcon);
    picture.name = ResourceId::Number(numbers[i]);
    picture.language = group.language;
    picture.data = icon[i].bytes;
    resources.push_back(std::move(picture));
  }
  group.data = GroupBytes(icon, numbers);
  resources.push_back(std::move(group));
}

}  // namespace zipsetup
