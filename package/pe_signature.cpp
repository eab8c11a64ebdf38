#include "package/pe_signature.h"

#include <span>

#include "package/byte_cursor.h"
#include "system/file.h"

namespace zipsetup {

namespace {

constexpr uint16_t kDosMagic = 0x5A4D;         // "MZ"
constexpr int64_t kPeOffsetField = 0x3C;       // e_lfanew in the DOS header
constexpr uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr size_t kFileHeaderSize = 24;         // the signature and the COFF file header
constexpr uint16_t kMagicPe32 = 0x10B;
constexpr uint16_t kMagicPe32Plus = 0x20B;
constexpr uint32_t kSecurityDirectory = 4;  // the attribute certificate table
constexpr uint32_t kDirectoryEntrySize = 8;

bool ReadAt(File& file, int64_t file_size, int64_t offset, void* buffer, size_t count) {
  if (offset < 0 || offset > file_size || static_cast<int64_t>(count) > file_size - offset) {
    return false;
  }
  file.ReadAt(offset, buffer, count).ThrowIfFailed();
  return true;
}

// Where the DOS header says the PE header is; nothing when the file does not
// start with one.
std::optional<int64_t> PeHeaderAt(File& file, int64_t file_size) {
  unsigned char dos[kPeOffsetField + 4];
  if (!ReadAt(file, file_size, 0, dos, sizeof dos)) return std::nullopt;
  ByteReader dos_header(dos);
  if (dos_header.U16() != kDosMagic) return std::nullopt;
  dos_header.Skip(kPeOffsetField - 2);
  return dos_header.U32();
}

}  // namespace

std::optional<int64_t> TrailingSignatureStart(File& file, int64_t file_size) {
  const std::optional<int64_t> pe = PeHeaderAt(file, file_size);
  if (!pe) return std::nullopt;
  unsigned char header[kFileHeaderSize + 2];  // with the optional header's magic
  if (!ReadAt(file, file_size, *pe, header, sizeof header)) return std::nullopt;
  ByteReader file_header(header);
  if (file_header.U32() != kPeSignature) return std::nullopt;
  file_header.Skip(16);  // machine, section count, time stamp, symbol table and count
  const uint16_t optional_size = file_header.U16();
  file_header.Skip(2);  // characteristics
  const uint16_t magic = file_header.U16();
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
  const int64_t optional_start = *pe + static_cast<int64_t>(kFileHeaderSize);
  if (!ReadAt(file, file_size, optional_start, optional, entry_at + kDirectoryEntrySize)) {
    return std::nullopt;
  }
  ByteReader directories(std::span(optional, entry_at + kDirectoryEntrySize));
  directories.Skip(count_at);
  if (directories.U32() <= kSecurityDirectory) return std::nullopt;
  directories.Skip(kSecurityDirectory * kDirectoryEntrySize);
  // This one entry holds a file offset, not a virtual address.
  const int64_t table = directories.U32();
  const int64_t table_size = directories.U32();
  if (table == 0 || table_size == 0 || table + table_size != file_size) return std::nullopt;
  return table;
}

}  // namespace zipsetup
