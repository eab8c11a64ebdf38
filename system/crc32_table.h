// The table of the CRC-32 that ZIP and the install journal use (the
// reflected polynomial 0xEDB88320), made by the compiler: one copy per
// program, shared by the traditional ZIP encryption's key update and the
// journal's check of each record.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace zipsetup {

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

inline constexpr std::array<uint32_t, 256> kCrc32Table = MakeCrc32Table();

// The CRC-32 of a short text a byte at a time. Bulk data goes through zlib's
// crc32, which is several times faster on long runs.
inline uint32_t Crc32OfText(std::string_view text) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : text)
    c = kCrc32Table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return ~c;
}

}  // namespace zipsetup
