/*
 * Builds Windows programs, icon files and resources byte by byte, so that the tests need no linker
 * and no binary files. MakeProgram first places the sections, then writes the headers from those
 * places, then the section bytes, and fills in the checksum at the end. The resource section can
 * be written only once its address is known, because its data entries hold image addresses.
 * SetupResources supplies a matching set of resources, whose pictures come from PngPicture.
 */
#include "core/pe_fixtures.h"

#include "package/byte_cursor.h"
#include "package/marker.h"
#include "package/pe_image.h"
#include "package/pe_version.h"

namespace zipsetup::testing {

namespace {

constexpr uint32_t kFileAlignment = 0x200;
constexpr uint32_t kSectionAlignment = 0x1000;
// The DOS header is 0x40 bytes long, and the PE header follows it directly.
constexpr uint32_t kPeAt = 0x40;

// Rounds up to a multiple: 0x201 becomes 0x400 for an alignment of 0x200, while 0 and exact
// multiples stay as they are.
uint32_t AlignUp(size_t value, uint32_t alignment) {
  return static_cast<uint32_t>((value + alignment - 1) / alignment * alignment);
}

struct Section {
  std::string name;
  std::string bytes;
  uint32_t flags;
  // Address and file offset stay 0 until the layout loop in MakeProgram sets them.
  uint32_t address = 0;
  uint32_t raw_offset = 0;
};

Resource Leaf(uint32_t type, uint32_t name, uint32_t language, std::string data) {
  Resource r;
  r.type = ResourceId::Number(type);
  r.name = ResourceId::Number(name);
  r.language = language;
  r.data = std::move(data);
  return r;
}

}  // namespace

std::string PngPicture(int size, const std::string& tag) {
  std::string out("\x89PNG\r\n\x1a\n", 8);
  ByteWriter w(out);
  // The writer appends to the string it was given, so direct changes to `out` and writes through
  // `w` can be mixed.
  w.Bytes(std::string("\0\0\0\x0dIHDR", 8));
  for (int i = 0; i < 2; ++i) {  // width and height, big-endian
    // A size of 256 gives the bytes 0, 0, 1, 0.
    w.U8(0), w.U8(0), w.U8(static_cast<uint8_t>(size >> 8)), w.U8(static_cast<uint8_t>(size));
  }
  w.U8(8);  // bits per channel
  w.U8(6);  // RGBA
  // Compression, filter and interlace. With the sizes, depth and colour type they make the 13
  // bytes that the header's length field announces.
  w.U8(0), w.U8(0), w.U8(0);
  w.Bytes(tag);
  return out;
}

std::string BitmapPicture(int size, const std::string& tag) {
  std::string out;
  ByteWriter w(out);
  w.U32(40);
  w.U32(static_cast<uint32_t>(size));
  w.U32(static_cast<uint32_t>(2 * size));  // the colour bits and the mask
  w.U16(1);
  w.U16(32);
  // The rest of the 40-byte header: 16 bytes are written above.
  w.Bytes(std::string(24, '\0'));
  w.Bytes(tag);
  return out;
}

std::string IconFile(const Icon& icon) {
  std::string out;
  ByteWriter w(out);
  w.U16(0);
  // Type 1 is an icon; 2 would be a cursor.
  w.U16(1);
  w.U16(static_cast<uint16_t>(icon.size()));
  // The pictures start after the 6-byte header and 16 bytes for each entry: with two pictures, at
  // 38.
  size_t at = 6 + 16 * icon.size();
  for (const IconImage& image : icon) {
    w.U8(image.width), w.U8(image.height), w.U8(image.colour_count), w.U8(0);
    w.U16(image.planes);
    w.U16(image.bit_count);
    w.U32(static_cast<uint32_t>(image.bytes.size()));
    w.U32(static_cast<uint32_t>(at));
    at += image.bytes.size();
  }
  // The same order as the entries, as the offsets were added up that way.
  for (const IconImage& image : icon) w.Bytes(image.bytes);
  return out;
}

std::vector<Resource> SetupResources(int pictures) {
  std::vector<Resource> resources;
  resources.push_back(Leaf(kTypeManifest, 1, 1033, "<assembly>setup program manifest</assembly>"));
  std::string group;
  ByteWriter w(group);
  w.U16(0), w.U16(1), w.U16(static_cast<uint16_t>(pictures));
  for (int i = 1; i <= pictures; ++i) {
    // The number in the tag makes every picture different, so a test can tell which one it got
    // back.
    const std::string picture = PngPicture(16 * i, "kit picture " + std::to_string(i));
    resources.push_back(Leaf(kTypeIcon, static_cast<uint32_t>(i), 1033, picture));
    w.U8(static_cast<uint8_t>(16 * i)), w.U8(static_cast<uint8_t>(16 * i)), w.U8(0), w.U8(0);
    w.U16(1), w.U16(32), w.U32(static_cast<uint32_t>(picture.size()));
    // A group in a program names its picture by resource number where an .ico file has an offset,
    // so an entry is 14 bytes and not 16. The number must match the icon resource added above.
    w.U16(static_cast<uint16_t>(i));
  }
  resources.push_back(Leaf(kTypeGroupIcon, 1, 1033, group));
  VersionInfo kit;
  kit.file_version = {1, 0, 0, 0};
  kit.strings = {{"CompanyName", "Kit Maker"}, {"ProductName", "Kit"}};
  resources.push_back(Leaf(kTypeVersion, 1, 1033, WriteVersionResource(kit)));
  return resources;
}

std::string MakeProgram(const ProgramParts& parts) {
  std::vector<Section> sections;
  sections.push_back({".text", parts.code, 0x60000020});
  // Left empty here, as its bytes depend on its address.
  if (!parts.resources.empty()) sections.push_back({".rsrc", "", 0x40000040});
  if (parts.relocations) {
    std::string block;
    ByteWriter w(block);
    w.U32(0x1000);  // the code's page
    // The block's size: 8 bytes of header and two entries of 2 bytes. The second entry is padding.
    w.U32(12);
    w.U16(0x3000);  // a 32-bit fix-up at its start
    w.U16(0);
    sections.push_back({".reloc", block, parts.relocation_flags});
  }
  const size_t optional_size = parts.pe32_plus ? 240 : 224;
  // The signature and file header take 24 bytes, each section header 40. A 32-bit program with
  // three sections needs 64 + 24 + 224 + 120 = 432 bytes, rounded up to 512 in the file.
  const size_t headers = kPeAt + 24 + optional_size + 40 * sections.size();
  uint32_t address = kSectionAlignment, raw = AlignUp(headers, kFileAlignment);
  for (Section& s : sections) {
    s.address = address;
    s.raw_offset = raw;
    // Must come before the two sums below, which need the final size.
    if (s.name == ".rsrc") s.bytes = WriteResourceTree(parts.resources, address);
    address += AlignUp(s.bytes.size(), kSectionAlignment);
    raw += AlignUp(s.bytes.size(), kFileAlignment);
  }

  std::string out;
  ByteWriter w(out);
  w.U16(0x5A4D);
  // The PE header's offset belongs at 0x3C; writing it brings the file to 0x40, which is kPeAt.
  out.resize(0x3C, '\0');
  w.U32(kPeAt);
  w.U32(0x00004550);
  w.U16(parts.pe32_plus ? 0x8664 : 0x14C);
  w.U16(static_cast<uint16_t>(sections.size()));
  w.U32(0);  // time stamp
  w.U32(parts.symbol_table);
  w.U32(0);
  w.U16(static_cast<uint16_t>(optional_size));
  w.U16(parts.pe32_plus ? 0x0022 : 0x0102);
  const size_t optional = out.size();
  w.U16(parts.pe32_plus ? 0x20B : 0x10B);
  w.U16(0);
  w.U32(AlignUp(parts.code.size(), kFileAlignment));  // code
  uint32_t initialized = 0;
  for (const Section& s : sections) {
    if (s.flags & kSectionInitializedData) initialized += AlignUp(s.bytes.size(), kFileAlignment);
  }
  w.U32(initialized);
  w.U32(0);
  w.U32(0x1000);  // entry point
  w.U32(0x1000);  // base of code
  // Both branches write 8 bytes, so the fields after them lie at the same offsets in either
  // format.
  if (parts.pe32_plus) {
    w.U64(0x140000000);
  } else {
    w.U32(0x2000);
    w.U32(0x400000);
  }
  w.U32(kSectionAlignment);
  w.U32(kFileAlignment);
  w.U16(6), w.U16(0), w.U16(0), w.U16(0), w.U16(6), w.U16(0);
  w.U32(0);
  // After the layout loop `address` is the aligned end of the last section.
  w.U32(address);  // size of the image
  w.U32(AlignUp(headers, kFileAlignment));
  const size_t checksum_at = out.size();
  w.U32(0);
  w.U16(2);       // GUI
  w.U16(0x0140);  // dynamic base, NX
  // The stack and heap sizes, which are 8 bytes wide in PE32+ and 4 in PE32.
  for (int i = 0; i < 4; ++i) parts.pe32_plus ? w.U64(0x100000) : w.U32(0x100000);
  w.U32(0);
  w.U32(16);
  const size_t directories = out.size();
  // Room for the 16 directories, all empty; they are filled in place further down.
  out.resize(optional + optional_size, '\0');
  for (const Section& s : sections) {
    std::string name = s.name;
    name.resize(8, '\0');
    w.Bytes(name);
    w.U32(static_cast<uint32_t>(s.bytes.size()));
    w.U32(s.address);
    w.U32(AlignUp(s.bytes.size(), kFileAlignment));
    w.U32(s.raw_offset);
    w.U32(0), w.U32(0), w.U16(0), w.U16(0);
    w.U32(s.flags);
    // Overwrites 8 bytes with 8, so nothing behind the directory moves.
    const auto put = [&](size_t index, uint32_t at, uint32_t size) {
      std::string entry;
      ByteWriter(entry).U32(at);
      ByteWriter(entry).U32(size);
      out.replace(directories + 8 * index, 8, entry);
    };
    if (s.name == ".rsrc")
      put(kResourceDirectory, s.address, static_cast<uint32_t>(s.bytes.size()));
    if (s.name == ".reloc") put(kRelocationDirectory, s.address, 12);
  }
  for (const Section& s : sections) {
    // Pads the headers or the section before up to this section's offset.
    out.resize(s.raw_offset, '\0');
    w.Bytes(s.bytes);
  }
  out.resize(raw, '\0');
  if (!parts.certificate.empty()) {
    std::string entry;
    // Unlike the other directories, the certificate's holds a file offset, not an image address.
    ByteWriter(entry).U32(static_cast<uint32_t>(out.size()));
    ByteWriter(entry).U32(static_cast<uint32_t>(parts.certificate.size()));
    out.replace(directories + 8 * kCertificateDirectory, 8, entry);
    w.Bytes(parts.certificate);
  }
  w.Bytes(parts.trailing);
  // Has to come last, because the checksum covers the whole file, appended bytes included.
  const uint32_t checksum = PeChecksum(out, checksum_at);
  std::string field;
  ByteWriter(field).U32(checksum);
  out.replace(checksum_at, 4, field);
  return out;
}

std::string SetupProgram(const std::string& text) {
  return MakeProgram(
      {.code = text + " " + std::string(PackageMarker()), .resources = SetupResources()});
}

}  // namespace zipsetup::testing
