#include "package/zip_crypto.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <climits>

#include "system/crc32_table.h"

namespace zipsetup {

namespace {

constexpr const std::array<uint32_t, 256>& kCrcTable = kCrc32Table;

}  // namespace

uint32_t Crc32(uint32_t crc, const void* data, size_t size) {
  const auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {  // zlib takes uInt counts
    const uInt chunk = size > UINT_MAX / 2 ? UINT_MAX / 2 : static_cast<uInt>(size);
    crc = static_cast<uint32_t>(crc32(crc, p, chunk));
    p += chunk;
    size -= chunk;
  }
  return crc;
}

ZipCryptoKeys::ZipCryptoKeys(std::string_view password) {
  uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
  for (const char ch : password) {
    const auto c = static_cast<unsigned char>(ch);
    k0 = kCrcTable[(k0 ^ c) & 0xFF] ^ (k0 >> 8);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = kCrcTable[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
  }
  k0_ = k0, k1_ = k1, k2_ = k2;
}

// The key update is one serial chain per byte (about 25 cycles): keep the
// keys in registers, the loop free of calls and checks, and every term that
// does not wait for the previous byte off the chain:
// - the table index (k0 ^ c) & 0xFF is (k0 ^ cipher) ^ keystream, and k0 ^
//   cipher is ready before the keystream byte is;
// - (k1 + b) * M + 1 is k1 * M + 1 + b * M, and k1 * M + 1 is ready before b;
// - (k2 ^ (k1 >> 24)) & 0xFF is (k2 & 0xFF) ^ (k1 >> 24), no mask on the chain.
void ZipCryptoKeys::Decrypt(unsigned char* data, size_t size) {
  uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
  const uint32_t* table = kCrcTable.data();
  for (unsigned char *p = data, *end = data + size; p != end; ++p) {
    const uint32_t cipher = *p;
    const uint32_t k0_cipher = (k0 ^ cipher) & 0xFF;
    const uint32_t k1_next = k1 * 134775813u + 1;
    const uint32_t t = k2 | 2;
    const uint32_t stream = ((t * (t ^ 1)) >> 8) & 0xFF;
    *p = static_cast<unsigned char>(cipher ^ stream);
    k0 = table[k0_cipher ^ stream] ^ (k0 >> 8);
    k1 = k1_next + (k0 & 0xFF) * 134775813u;
    k2 = table[(k2 & 0xFF) ^ (k1 >> 24)] ^ (k2 >> 8);
  }
  k0_ = k0, k1_ = k1, k2_ = k2;
}

// N chains in flight: while one waits for its table lookup, the others work.
template <int N>
void ZipCryptoKeys::Lockstep(ZipCryptoKeys* const* keys, unsigned char* const* data, size_t size) {
  uint32_t k0[N], k1[N], k2[N];
  unsigned char* p[N];
  for (int i = 0; i < N; ++i) {
    k0[i] = keys[i]->k0_, k1[i] = keys[i]->k1_, k2[i] = keys[i]->k2_;
    p[i] = data[i];
  }
  const uint32_t* table = kCrcTable.data();
  for (size_t j = 0; j < size; ++j) {
#pragma GCC unroll 4
    for (int i = 0; i < N; ++i) {
      const uint32_t cipher = p[i][j];
      const uint32_t k0_cipher = (k0[i] ^ cipher) & 0xFF;
      const uint32_t k1_next = k1[i] * 134775813u + 1;
      const uint32_t t = k2[i] | 2;
      const uint32_t stream = ((t * (t ^ 1)) >> 8) & 0xFF;
      p[i][j] = static_cast<unsigned char>(cipher ^ stream);
      k0[i] = table[k0_cipher ^ stream] ^ (k0[i] >> 8);
      k1[i] = k1_next + (k0[i] & 0xFF) * 134775813u;
      k2[i] = table[(k2[i] & 0xFF) ^ (k1[i] >> 24)] ^ (k2[i] >> 8);
    }
  }
  for (int i = 0; i < N; ++i) keys[i]->k0_ = k0[i], keys[i]->k1_ = k1[i], keys[i]->k2_ = k2[i];
}

void ZipCryptoKeys::DecryptEach(ZipCryptoKeys* const* keys, unsigned char* const* data,
                                const size_t* sizes, int count) {
  // The bytes all buffers still have go in lockstep (at most four at once);
  // the buffers that end drop out and the rest go on.
  constexpr int kMost = 4;
  ZipCryptoKeys* k[kMost];
  unsigned char* p[kMost];
  size_t left[kMost];
  for (int start = 0; start < count; start += kMost) {
    int n = std::min(kMost, count - start);
    for (int i = 0; i < n; ++i)
      k[i] = keys[start + i], p[i] = data[start + i], left[i] = sizes[start + i];
    while (n > 0) {
      size_t common = left[0];
      for (int i = 1; i < n; ++i) common = std::min(common, left[i]);
      switch (n) {
        case 1:
          k[0]->Decrypt(p[0], common);
          break;
        case 2:
          Lockstep<2>(k, p, common);
          break;
        case 3:
          Lockstep<3>(k, p, common);
          break;
        default:
          Lockstep<4>(k, p, common);
          break;
      }
      int kept = 0;
      for (int i = 0; i < n; ++i) {
        if (left[i] == common) continue;
        k[kept] = k[i], p[kept] = p[i] + common, left[kept] = left[i] - common;
        ++kept;
      }
      n = kept;
    }
  }
}

void ZipCryptoKeys::Encrypt(unsigned char* data, size_t size) {
  uint32_t k0 = k0_, k1 = k1_, k2 = k2_;
  const uint32_t* table = kCrcTable.data();
  for (unsigned char *p = data, *end = data + size; p != end; ++p) {
    const uint32_t t = k2 | 2;
    const unsigned char c = *p;
    *p = static_cast<unsigned char>(c ^ ((t * (t ^ 1)) >> 8));
    k0 = table[(k0 ^ c) & 0xFF] ^ (k0 >> 8);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = table[(k2 ^ (k1 >> 24)) & 0xFF] ^ (k2 >> 8);
  }
  k0_ = k0, k1_ = k1, k2_ = k2;
}

}  // namespace zipsetup
