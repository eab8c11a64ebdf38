#include "package/pe_image.h"

#include <algorithm>

#include "package/byte_cursor.h"
#include "package/resource_error.h"

namespace zipsetup {

namespace {

constexpr uint16_t kDosMagic = 0x5A4D;         // "MZ"
constexpr size_t kPeOffsetField = 0x3C;        // e_lfanew in the DOS header
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr size_t kCoffHeaderSize = 20;
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr size_t kSectionEntrySize = 40;
constexpr size_t kMaxDirectories = 16;

// Offsets inside the optional header, the same for both widths up to the
// stack sizes, which are 4 bytes wide in PE32 and 8 in PE32+.
constexpr size_t kInitializedDataField = 8;
constexpr size_t kSectionAlignmentField = 32;
constexpr size_t kFileAlignmentField = 36;
constexpr size_t kImageSizeField = 56;
constexpr size_t kChecksumField = 64;
constexpr size_t kDirectoryCountField32 = 92;
constexpr size_t kDirectoryCountField64 = 108;

bool IsPowerOfTwo(uint32_t value) { return value != 0 && (value & (value - 1)) == 0; }

uint32_t U32At(std::string_view bytes, size_t at) {
  ByteReader reader(bytes.substr(at, 4));
  return reader.U32();
}

uint16_t U16At(std::string_view bytes, size_t at) {
  ByteReader reader(bytes.substr(at, 2));
  return reader.U16();
}

std::vector<PeSection> ReadSections(std::string_view head, uint64_t file_size, size_t table,
                                    size_t count) {
  if (table > head.size() || count * kSectionEntrySize > head.size() - table) {
    throw ResourceError("the section table lies outside the program's headers");
  }
  std::vector<PeSection> sections;
  for (size_t i = 0; i < count; ++i) {
    PeSection s;
    s.header_at = table + i * kSectionEntrySize;
    ByteReader entry(head.substr(s.header_at, kSectionEntrySize));
    const std::string_view name = entry.Bytes(8);
    s.name = std::string(name.substr(0, name.find('\0')));
    s.virtual_size = entry.U32();
    s.address = entry.U32();
    s.raw_size = entry.U32();
    s.raw_offset = entry.U32();
    entry.Skip(12);  // relocations and line numbers, and their counts
    s.characteristics = entry.U32();
    if (s.raw_size == 0) s.raw_offset = 0;
    // In address order without overlaps, as the loader requires: an address
    // then lies in one section only.
    if (!sections.empty()) {
      const PeSection& before = sections.back();
      if (uint64_t{s.address} < uint64_t{before.address} + before.ImageSize()) {
        throw ResourceError("section \"" + s.name + "\" overlaps section \"" + before.name + "\"");
      }
    }
    if (s.raw_offset != 0 && uint64_t{s.raw_offset} + s.raw_size > file_size) {
      throw ResourceError("section \"" + s.name + "\" runs past the end of the file");
    }
    sections.push_back(std::move(s));
  }
  return sections;
}

}  // namespace

PeDirectory PeImage::Directory(size_t index) const {
  return index < directories.size() ? directories[index] : PeDirectory{};
}

const PeSection* PeImage::SectionHolding(uint32_t address) const {
  for (const PeSection& s : sections) {
    if (address >= s.address && address - s.address < s.ImageSize()) return &s;
  }
  return nullptr;
}

PeImage ReadPeImage(std::string_view head, uint64_t file_size) {
  if (head.size() > file_size) head = head.substr(0, static_cast<size_t>(file_size));
  if (head.size() < kPeOffsetField + 4 || U16At(head, 0) != kDosMagic) {
    throw ResourceError("not a Windows program (no \"MZ\" header)");
  }
  const size_t pe = U32At(head, kPeOffsetField);
  // Aligned, as every linker writes it: the checksum's words then line up
  // with the file's.
  if (pe % 4 != 0 || pe > head.size() || head.size() - pe < 4 + kCoffHeaderSize + 2 ||
      U32At(head, pe) != kPeSignature) {
    throw ResourceError("not a Windows program (no PE header where the DOS header says)");
  }
  const size_t coff = pe + 4;
  const size_t section_count = U16At(head, coff + 2);
  PeImage image;
  image.symbol_table = U32At(head, coff + 8);
  const size_t optional_size = U16At(head, coff + 16);
  const size_t optional = coff + kCoffHeaderSize;
  if (head.size() - optional < optional_size) {
    throw ResourceError("the optional header runs past the program's headers");
  }
  const uint16_t magic = U16At(head, optional);
  if (magic != kMagicPe32 && magic != kMagicPe32Plus) {
    throw ResourceError("the optional header is neither PE32 nor PE32+ (magic " +
                        std::to_string(magic) + ")");
  }
  image.pe32_plus = magic == kMagicPe32Plus;
  const size_t count_field = image.pe32_plus ? kDirectoryCountField64 : kDirectoryCountField32;
  if (optional_size < count_field + 4) throw ResourceError("the optional header is too short");
  image.section_alignment = U32At(head, optional + kSectionAlignmentField);
  image.file_alignment = U32At(head, optional + kFileAlignmentField);
  if (!IsPowerOfTwo(image.section_alignment) || !IsPowerOfTwo(image.file_alignment) ||
      image.file_alignment > image.section_alignment) {
    throw ResourceError(
        "the section and file alignments are not powers of two, the first one "
        "at least the second");
  }
  image.initialized_data_at = optional + kInitializedDataField;
  image.image_size_at = optional + kImageSizeField;
  image.checksum_at = optional + kChecksumField;
  image.directories_at = optional + count_field + 4;
  const uint32_t directory_count = U32At(head, optional + count_field);
  const size_t held = (optional_size - count_field - 4) / 8;
  if (directory_count > held) {
    throw ResourceError("the optional header counts " + std::to_string(directory_count) +
                        " data directories but holds " + std::to_string(held));
  }
  ByteReader directories(head.substr(image.directories_at, size_t{directory_count} * 8));
  for (size_t i = 0; i < directory_count && i < kMaxDirectories; ++i) {
    PeDirectory d;
    d.address = directories.U32();
    d.size = directories.U32();
    image.directories.push_back(d);
  }
  image.sections = ReadSections(head, file_size, optional + optional_size, section_count);
  return image;
}

std::optional<std::string_view> ImageBytes(std::string_view file, const PeImage& image,
                                           uint32_t address, uint32_t size) {
  const PeSection* s = image.SectionHolding(address);
  if (!s || s->raw_offset == 0) return std::nullopt;
  const uint64_t within = address - s->address;
  const uint64_t held = std::min(s->raw_size, s->ImageSize());
  if (within + size > held) return std::nullopt;
  const uint64_t at = s->raw_offset + within;
  if (at + size > file.size()) return std::nullopt;
  return file.substr(static_cast<size_t>(at), size);
}

uint32_t PeChecksum(std::string_view file, size_t checksum_at) {
  uint64_t sum = 0;
  for (size_t i = 0; i < file.size(); i += 2) {
    if (i >= checksum_at && i < checksum_at + 4) continue;
    uint32_t word = static_cast<uint8_t>(file[i]);
    if (i + 1 < file.size()) word |= uint32_t{static_cast<uint8_t>(file[i + 1])} << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint32_t>(sum + file.size());
}

}  // namespace zipsetup
