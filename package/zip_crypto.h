// Traditional PKWARE Encryption ("ZipCrypto") and the CRC-32 it is built on.
//
// The keys are derived from the password once and copied for every item; the
// cipher is a step over whole buffers, separate from inflate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zipsetup {

// CRC-32 (the ZIP polynomial) of `size` bytes, continuing from `crc`
// (0 to start).
uint32_t Crc32(uint32_t crc, const void* data, size_t size);

class ZipCryptoKeys {
 public:
  ZipCryptoKeys() = default;  // the initial keys, no password applied
  explicit ZipCryptoKeys(std::string_view password);

  // Decrypts (or encrypts) `size` bytes in place, advancing the keys.
  void Decrypt(unsigned char* data, size_t size);
  void Encrypt(unsigned char* data, size_t size);

  // Decrypts `count` independent buffers, each with its own keys, in place.
  // The key update is one serial chain per byte; the chains of different
  // items interleave, so several together cost little more than one.
  static void DecryptEach(ZipCryptoKeys* const* keys, unsigned char* const* data,
                          const size_t* sizes, int count);

 private:
  // `N` buffers of `size` bytes, one byte of each in turn.
  template <int N>
  static void Lockstep(ZipCryptoKeys* const* keys, unsigned char* const* data, size_t size);

  uint32_t k0_ = 0x12345678u;
  uint32_t k1_ = 0x23456789u;
  uint32_t k2_ = 0x34567890u;
};

}  // namespace zipsetup
