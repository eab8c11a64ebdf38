/*
 * Builds repeatable test data and packages, and reads or patches their little-endian header fields
 * at given offsets. Layout finds the records of a finished package, so that a test can aim the Set
 * functions at a chosen header.
 */
#include "core/reader_fixtures.h"

#include <gtest/gtest.h>

namespace zipsetup::testing {

std::string NoiseBytes(size_t size, uint32_t seed) {
  std::string s(size, '\0');
  // The wrapping product spreads nearby seeds apart. The added 1 keeps seed 0 from starting at
  // zero, a state this xorshift never leaves.
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : s) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string TextBytes(size_t size) {
  std::string s;
  s.reserve(size + 64);
  for (int line = 0; s.size() < size; ++line) {
    s += "line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\n";
  }
  // The loop overshoots by less than a line, so the last line is usually cut.
  s.resize(size);
  return s;
}

std::string MakePackage(std::vector<PackageEntry> entries, const std::string& password,
                        bool force_zip64) {
  PackageOptions options;
  options.password = password;
  options.force_zip64 = force_zip64;
  return PackageBytes(std::move(entries), options);
}

uint16_t Get16At(const std::string& b, size_t at) {
  // Without the unsigned casts a byte above 0x7F could turn negative and fill the upper bits. at()
  // throws when the offset is outside the string.
  return static_cast<uint16_t>(static_cast<unsigned char>(b.at(at)) |
                               (static_cast<unsigned char>(b.at(at + 1)) << 8));
}
uint32_t Get32At(const std::string& b, size_t at) {
  return Get16At(b, at) | (static_cast<uint32_t>(Get16At(b, at + 2)) << 16);
}
void Set16At(std::string& b, size_t at, uint16_t v) {
  b.at(at) = static_cast<char>(v & 0xFF);
  b.at(at + 1) = static_cast<char>(v >> 8);
}
void Set32At(std::string& b, size_t at, uint32_t v) {
  Set16At(b, at, static_cast<uint16_t>(v & 0xFFFF));
  Set16At(b, at + 2, static_cast<uint16_t>(v >> 16));
}

ZipLayout Layout(const std::string& zip) {
  ZipLayout l;
  l.end = zip.rfind("PK\x05\x06");
  EXPECT_NE(l.end, std::string::npos);
  if (l.end == std::string::npos) return l;
  const size_t count = Get16At(zip, l.end + 10);
  // Takes the first match, so nothing stored before the directory may contain this signature.
  l.directory = zip.find("PK\x01\x02");
  size_t at = l.directory;
  for (size_t i = 0; i < count && at != std::string::npos; ++i) {
    l.central.push_back(at);
    const size_t local = Get32At(zip, at + 42);
    l.local.push_back(local);
    // A local header has 30 fixed bytes, then name and extra field: at offset 0 with an 8-byte
    // name and no extra field, data begins at 38.
    l.data.push_back(local + 30 + Get16At(zip, local + 26) + Get16At(zip, local + 28));
    at += 46 + Get16At(zip, at + 28) + Get16At(zip, at + 30) + Get16At(zip, at + 32);
  }
  return l;
}

}  // namespace zipsetup::testing
