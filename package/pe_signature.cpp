#include "package/pe_signature.h"

#include "package/zip_format.h"
#include "system/file.h"

namespace zipsetup {

namespace {

using zip::Get16;
using zip::Get32;

constexpr int64_t kPeOffsetField = 0x3C;  // e_lfanew in the DOS header
constexpr size_t kFileHeaderSize = 24;    // "PE\0\0" and the COFF file header
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kSecurityDirectory = 4;  // the attribute certificate table
constexpr uint32_t kDirectoryEntrySize = 8;

bool ReadAt(File& file, int64_t file_size, int64_t offset, void* buffer, size_t count) {
  if (offset < 0 || offset > file_size || static_cast<int64_t>(count) > file_size - offset) {
    return false;
  }
  if (!file.ReadAt(offset, buffer, count)) throw file.Failure();
  return true;
}

}  // namespace

std::optional<int64_t> TrailingSignatureStart(File& file, int64_t file_size) {
  unsigned char dos[kPeOffsetField + 4];
  if (!ReadAt(file, file_size, 0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
    return std::nullopt;
  }
  const int64_t pe = Get32(dos + kPeOffsetField);
  unsigned char header[kFileHeaderSize + 2];  // with the optional header's magic
  if (!ReadAt(file, file_size, pe, header, sizeof header) || Get32(header) != 0x00004550) {
    return std::nullopt;
  }
  const uint16_t optional_size = Get16(header + 20);
  const uint16_t magic = Get16(header + kFileHeaderSize);
  // Where the count of data directories and the directories themselves lie
  // in the optional header of each width.
  uint32_t count_at = 0;
  if (magic == kMagicPe32) {
    count_at = 92;
  } else if (magic == kMagicPe32Plus) {
    count_at = 108;
  } else {
    return std::nullopt;
  }
  const uint32_t entry_at = count_at + 4 + kSecurityDirectory * kDirectoryEntrySize;
  if (optional_size < entry_at + kDirectoryEntrySize) return std::nullopt;
  unsigned char optional[256];
  const int64_t optional_start = pe + static_cast<int64_t>(kFileHeaderSize);
  if (!ReadAt(file, file_size, optional_start, optional, entry_at + kDirectoryEntrySize)) {
    return std::nullopt;
  }
  if (Get32(optional + count_at) <= kSecurityDirectory) return std::nullopt;
  // This one entry holds a file offset, not a virtual address.
  const int64_t table = Get32(optional + entry_at);
  const int64_t table_size = Get32(optional + entry_at + 4);
  if (table == 0 || table_size == 0 || table + table_size != file_size) return std::nullopt;
  return table;
}

}  // namespace zipsetup
