#include "package/pe_version.h"

#include <algorithm>

#include "package/byte_cursor.h"
#include "package/resource_error.h"
#include "package/utf16.h"

namespace zipsetup {

namespace {

constexpr uint32_t kFixedSignature = 0xFEEF04BD;
constexpr uint32_t kFixedStructVersion = 0x00010000;
constexpr uint32_t kFileFlagsMask = 0x3F;
constexpr uint32_t kOsNtWindows32 = 0x00040004;
constexpr uint32_t kTypeApplication = 1;
constexpr size_t kFixedSize = 52;
constexpr uint16_t kBinary = 0, kText = 1;  // a block's wType
constexpr char16_t kTableKey[] = u"040904B0";
constexpr uint32_t kTranslation = 0x04B00409;  // US English, code page 1200 (UTF-16)
constexpr size_t kHeaderSize = 6;              // wLength, wValueLength, wType

void PadTo4(std::string& out) { out.resize((out.size() + 3) & ~size_t{3}, '\0'); }

// One block: its header, key and value, then its children, each starting at
// a multiple of four bytes. `value_length` is in bytes for binary values and
// in characters for text, as the format counts them.
std::string Block(std::u16string_view key, std::string_view value, uint16_t value_length,
                  uint16_t type, const std::vector<std::string>& children = {}) {
  std::string out;
  ByteWriter w(out);
  w.U16(0);  // the length, known at the end
  w.U16(value_length);
  w.U16(type);
  for (const char16_t c : key) w.U16(c);
  w.U16(0);
  PadTo4(out);
  w.Bytes(value);
  for (const std::string& child : children) {
    PadTo4(out);
    w.Bytes(child);
  }
  out[0] = static_cast<char>(out.size() & 0xFF);
  out[1] = static_cast<char>(out.size() >> 8);
  return out;
}

std::string Text(std::u16string_view text) {
  std::string out;
  ByteWriter w(out);
  for (const char16_t c : text) w.U16(c);
  w.U16(0);
  return out;
}

std::string Fixed(const VersionInfo& info) {
  std::string out;
  ByteWriter w(out);
  const auto high = [](const VersionNumbers& v) { return uint32_t{v[0]} << 16 | v[1]; };
  const auto low = [](const VersionNumbers& v) { return uint32_t{v[2]} << 16 | v[3]; };
  w.U32(kFixedSignature);
  w.U32(kFixedStructVersion);
  w.U32(high(info.file_version));
  w.U32(low(info.file_version));
  w.U32(high(info.product_version));
  w.U32(low(info.product_version));
  w.U32(kFileFlagsMask);
  w.U32(0);  // flags
  w.U32(kOsNtWindows32);
  w.U32(kTypeApplication);
  w.U32(0);  // subtype
  w.U32(0);  // date: none, so that the same input gives the same bytes
  w.U32(0);
  return out;
}

// A block read from the resource: key, value bytes and children's bytes.
struct ReadBlock {
  std::u16string key;
  uint16_t type = 0;
  std::string_view value;
  std::string_view children;
};

// The block that `bytes` begins with, and in `size` how many bytes it
// takes. Throws ResourceError when it does not fit.
ReadBlock ReadOne(std::string_view bytes, size_t& size) {
  ByteReader r(bytes);
  if (r.Left() < kHeaderSize) throw ResourceError("a version block is cut short");
  size = r.U16();
  const size_t value_length = r.U16();
  ReadBlock block;
  block.type = r.U16();
  if (size < kHeaderSize || size > bytes.size()) {
    throw ResourceError("a version block runs past its parent");
  }
  const std::string_view whole = bytes.substr(0, size);
  size_t at = kHeaderSize;
  for (;;) {
    if (at + 2 > whole.size()) throw ResourceError("a version block's key has no end");
    const auto c = static_cast<char16_t>(static_cast<uint8_t>(whole[at]) |
                                         static_cast<uint8_t>(whole[at + 1]) << 8);
    at += 2;
    if (c == 0) break;
    block.key.push_back(c);
  }
  at = (at + 3) & ~size_t{3};
  const size_t value_bytes = block.type == kText ? value_length * 2 : value_length;
  if (at > whole.size()) at = whole.size();
  block.value = whole.substr(at, std::min(value_bytes, whole.size() - at));
  at = (at + block.value.size() + 3) & ~size_t{3};
  block.children = at < whole.size() ? whole.substr(at) : std::string_view();
  return block;
}

// The blocks one after the other in `bytes`.
std::vector<ReadBlock> ReadChildren(std::string_view bytes) {
  std::vector<ReadBlock> blocks;
  while (bytes.size() >= kHeaderSize) {
    size_t size = 0;
    blocks.push_back(ReadOne(bytes, size));
    const size_t next = (size + 3) & ~size_t{3};
    bytes = next < bytes.size() ? bytes.substr(next) : std::string_view();
  }
  return blocks;
}

// A text value up to its first zero.
std::string TextValue(std::string_view value) {
  std::u16string text;
  for (size_t i = 0; i + 1 < value.size(); i += 2) {
    const auto c = static_cast<char16_t>(static_cast<uint8_t>(value[i]) |
                                         static_cast<uint8_t>(value[i + 1]) << 8);
    if (c == 0) break;
    text.push_back(c);
  }
  return Utf8FromUtf16(text);
}

}  // namespace

VersionNumbers ParseVersionNumbers(std::string_view text) {
  VersionNumbers numbers{};
  size_t count = 0;
  size_t at = 0;
  while (true) {
    if (count == numbers.size()) return {};
    size_t digits = 0;
    uint32_t value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      value = value * 10 + static_cast<uint32_t>(text[at] - '0');
      if (value > 0xFFFF) return {};
      ++at, ++digits;
    }
    if (digits == 0) return {};
    numbers[count++] = static_cast<uint16_t>(value);
    if (at == text.size()) return numbers;
    if (text[at] != '.') return {};
    ++at;
  }
}

std::string WriteVersionResource(const VersionInfo& info) {
  std::vector<std::string> strings;
  for (const auto& [name, value] : info.strings) {
    if (value.empty()) continue;
    const std::u16string text = Utf16FromUtf8(value);
    strings.push_back(
        Block(Utf16FromUtf8(name), Text(text), static_cast<uint16_t>(text.size() + 1), kText));
  }
  const std::string table = Block(kTableKey, {}, 0, kText, strings);
  const std::string string_info = Block(u"StringFileInfo", {}, 0, kText, {table});
  std::string translation;
  ByteWriter(translation).U32(kTranslation);
  const std::string var = Block(u"Translation", translation, 4, kBinary);
  const std::string var_info = Block(u"VarFileInfo", {}, 0, kText, {var});
  return Block(u"VS_VERSION_INFO", Fixed(info), kFixedSize, kBinary, {string_info, var_info});
}

VersionInfo ReadVersionResource(std::string_view bytes) {
  size_t size = 0;
  const ReadBlock root = ReadOne(bytes, size);
  if (root.key != u"VS_VERSION_INFO") throw ResourceError("not a version resource");
  ByteReader fixed(root.value);
  if (root.value.size() < kFixedSize || fixed.U32() != kFixedSignature) {
    throw ResourceError("the version resource has no fixed file information");
  }
  fixed.Skip(4);
  VersionInfo info;
  const auto split = [](uint32_t high, uint32_t low) {
    return VersionNumbers{static_cast<uint16_t>(high >> 16), static_cast<uint16_t>(high),
                          static_cast<uint16_t>(low >> 16), static_cast<uint16_t>(low)};
  };
  const uint32_t file_high = fixed.U32(), file_low = fixed.U32();
  const uint32_t product_high = fixed.U32(), product_low = fixed.U32();
  info.file_version = split(file_high, file_low);
  info.product_version = split(product_high, product_low);
  for (const ReadBlock& child : ReadChildren(root.children)) {
    if (child.key != u"StringFileInfo") continue;
    const std::vector<ReadBlock> tables = ReadChildren(child.children);
    if (tables.empty()) break;
    for (const ReadBlock& s : ReadChildren(tables[0].children)) {
      info.strings.emplace_back(Utf8FromUtf16(s.key), TextValue(s.value));
    }
    break;
  }
  return info;
}

}  // namespace zipsetup
