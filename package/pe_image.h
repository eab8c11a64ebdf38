// The layout of a Windows program file (PE/COFF): the headers' fields that
// say where things lie, the data directories and the section table. Read
// from the file's first bytes with every field checked against them, and
// every section's place checked against the file's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zipsetup {

// The data directories this code looks at, by their index.
inline constexpr size_t kResourceDirectory = 2;
inline constexpr size_t kCertificateDirectory = 4;  // holds a file offset, not an address
inline constexpr size_t kRelocationDirectory = 5;

// Section flags.
inline constexpr uint32_t kSectionInitializedData = 0x00000040;
inline constexpr uint32_t kSectionDiscardable = 0x02000000;

struct PeDirectory {
  uint32_t address = 0;  // relative to the image's base (a file offset for certificates)
  uint32_t size = 0;
};

struct PeSection {
  std::string name;  // up to 8 bytes, without the zeros after it
  uint32_t virtual_size = 0;
  uint32_t address = 0;  // relative to the image's base
  uint32_t raw_size = 0;
  uint32_t raw_offset = 0;  // 0 when the section has no bytes in the file
  uint32_t characteristics = 0;
  size_t header_at = 0;  // file offset of its entry in the section table

  // How much of the image the section takes: its virtual size, or where a
  // linker left that 0, its size in the file.
  uint32_t ImageSize() const { return virtual_size != 0 ? virtual_size : raw_size; }
};

struct PeImage {
  bool pe32_plus = false;  // a 64-bit program's optional header
  uint32_t section_alignment = 0;
  uint32_t file_alignment = 0;
  uint32_t symbol_table = 0;  // file offset of a COFF symbol table; 0 for none
  // File offsets of the header fields a rewriter updates.
  size_t initialized_data_at = 0;
  size_t image_size_at = 0;
  size_t checksum_at = 0;
  size_t directories_at = 0;
  std::vector<PeDirectory> directories;  // as many as the header holds, at most 16
  std::vector<PeSection> sections;       // in the table's order

  // The directory at `index`; an empty one where the header holds fewer.
  PeDirectory Directory(size_t index) const;
  // The section whose part of the image holds `address`; null when none does.
  const PeSection* SectionHolding(uint32_t address) const;
};

// Reads the layout of the program whose first bytes are `head` (the whole
// file, or at least its headers) and whose file is `file_size` bytes long.
// Throws ResourceError saying what is wrong: not a Windows program, headers
// that `head` does not hold, a section that the file does not hold or that
// overlaps the one before it, alignments that are not powers of two.
PeImage ReadPeImage(std::string_view head, uint64_t file_size);

// The bytes [address, address + size) of the image as `file` (the whole
// program file) holds them in one section's data; nothing when they do not
// lie inside one section's bytes in the file.
std::optional<std::string_view> ImageBytes(std::string_view file, const PeImage& image,
                                           uint32_t address, uint32_t size);

// The checksum of the program file `file` as the optional header holds it:
// the 16-bit words of the file summed with their carries folded back in,
// the four bytes at `checksum_at` left out, plus the file's length. Never fails.
uint32_t PeChecksum(std::string_view file, size_t checksum_at);

}  // namespace zipsetup
