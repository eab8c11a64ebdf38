// The zstd frame target's body: our reading path against the library's
// one-shot decoder on the same bytes.
#define ZSTD_STATIC_LINKING_ONLY  // ZSTD_getFrameHeader: the frame's window
#include <zstd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/fuzz_bodies.h"
#include "package/archive_reader.h"
#include "package/zip_crypto.h"
#include "package/zip_records.h"
#include "package/zip_writer.h"
#include "package/zstd_decoder.h"
#include "system/file.h"
#include "system/os_basics.h"

namespace zipsetup::fuzz {

using zip::kMethodZstd;

namespace {

// Content beyond this is not decoded by the reference (the fuzzer's memory).
constexpr size_t kMostContent = 16 * 1024 * 1024;

void Require(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "zstd differential broken: %s\n", what);
    std::abort();
  }
}

void Put16(std::string& bytes, size_t at, uint16_t value) {
  bytes[at] = static_cast<char>(value & 0xFF);
  bytes[at + 1] = static_cast<char>(value >> 8);
}

void Put32(std::string& bytes, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// What the library makes of `frame` as the one frame of an entry, under the
// reader's rules: exactly one frame, no dictionary, a window within the bound.
// False when the reader must refuse it.
bool ReferenceDecode(const uint8_t* frame, size_t size, std::string& content) {
  ZSTD_frameHeader header;
  if (ZSTD_getFrameHeader(&header, frame, size) != 0) return false;
  if (header.frameType != ZSTD_frame || header.dictID != 0) return false;
  if (header.windowSize > (1ull << kZstdWindowLogMax)) return false;
  if (ZSTD_findFrameCompressedSize(frame, size) != size) return false;
  size_t capacity = kMostContent;
  if (header.frameContentSize != ZSTD_CONTENTSIZE_UNKNOWN) {
    if (header.frameContentSize > kMostContent) return false;
    capacity = static_cast<size_t>(header.frameContentSize);
  }
  content.resize(capacity);
  const size_t got = ZSTD_decompress(content.data(), capacity, frame, size);
  if (ZSTD_isError(got)) return false;
  content.resize(got);
  return true;
}

}  // namespace

void RunZstdFrame(const uint8_t* data, size_t size, const std::string& work) {
  std::string content;
  const bool decodes = ReferenceDecode(data, size, content);
  // The frame as the stored data of a plain entry whose CRC and size are the
  // reference's content's (those of the empty content when it has none).
  PackageEntry entry;
  entry.name = "z.bin";
  entry.data.assign(reinterpret_cast<const char*>(data), size);
  entry.method = 0x7777;  // written as given, then named zstd below
  PackageOptions options;
  std::string zip = PackageBytes({entry}, options);
  const size_t central = zip.rfind("PK\x01\x02");
  Require(central != std::string::npos, "no central header");
  Put16(zip, 8, kMethodZstd);
  Put16(zip, central + 10, kMethodZstd);
  Put32(zip, central + 16, Crc32(0, content.data(), content.size()));
  Put32(zip, central + 24, static_cast<uint32_t>(content.size()));

  const std::string package = work + NativeSeparator() + "in.zip";
  {
    File f = File::Open(package, File::Mode::kCreateOrTruncate);
    Require(f.Write(zip.data(), zip.size()) && f.Close(), "cannot write the package");
  }
  {
    ArchiveReader reader;
    reader.SetFileName(package, 0);
    std::string got;
    reader.UnpackItemToStream("z.bin", got);
    const bool read = reader.FailedItems().empty();
    Require(read == decodes, decodes ? "the reader refused a good frame"
                                     : "the reader took a frame the library refuses");
    if (decodes) Require(got == content, "the reader's content differs from the library's");
    if (!read) {
      Require(reader.FailedItems()[0].reason == ItemFailure::kDataError ||
                  reader.FailedItems()[0].reason == ItemFailure::kCrcMismatch,
              "a bad frame failed as something else than damage");
    }
  }
  DeleteFileAt(package);
}

}  // namespace zipsetup::fuzz
