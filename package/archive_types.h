// The records the archive reader deals in: an item of the central directory,
// why one item failed, and the errors of the archive as a whole. Their own
// header, so the reader's parts can share them without including the reader.
#pragma once

#include <cstdint>
#include <string>

#include "system/error.h"
#include "system/file.h"

namespace zipsetup {

// Why one item could not be extracted; user text comes from ItemFailureText.
enum class ItemFailure {
  kWrongPassword,       // the check byte after decryption does not match
  kUnsupportedMethod,   // a compression method other than stored, deflated or zstd
  kUnsupportedVersion,  // version needed to extract above 6.3
  kDataError,           // the compressed data is damaged or truncated
  kCrcMismatch,         // the written data does not match its CRC-32
  kUnsafePath,          // a name the name rule refuses, or a link on the item's path
  kCannotWrite,         // the target cannot be created or written (read-only, full disk)
  kAborted,             // a progress handler answered abort while the item was written
};
const char* ItemFailureText(ItemFailure failure);  // e.g. "wrong password"

struct FailedItem {
  std::string stored_name;
  ItemFailure reason;
  std::string detail;  // what exactly: the system's message, the refused name part; may be empty
  FileFault fault = FileFault::kOther;  // kCannotWrite: the kind of the write that failed
};

// What went wrong with the archive as a whole. `what()` is the message.
class ArchiveError : public Error {
 public:
  enum class Kind {
    kFileNotFound,   // "File not found"
    kInvalidStream,  // "Invalid Stream": empty, or its size cannot be read
    kUnhandledType,  // "Unhandled Archive Type": no ZIP end record found
    kBadFormat,      // damaged ZIP structure, e.g. "Invalid file - not a PKZip file"
    kNoDirectory,    // "Directory does not exist" (BaseDirectory)
    kIoError,        // a folder on an item's path cannot be created
    kAborted,        // "Process aborted by user"
    kNoArchive,      // an operation that needs an open archive, with none open
  };
  ArchiveError(Kind kind, const std::string& what) : Error(what), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// One entry of the central directory, as parsed. The three accessors are what
// the installer reads; the rest serves extraction.
struct ArchiveItem {
  const std::string& StoredName() const { return stored_name; }
  int64_t UnpackedSize() const { return unpacked_size; }
  bool IsFolder() const { return is_folder; }

  std::string stored_name;  // UTF-8, "/" as stored; folders end in "/"
  int64_t unpacked_size = 0;
  int64_t packed_size = 0;
  int64_t local_header_offset = 0;  // from the archive's start
  uint32_t crc32 = 0;
  uint16_t method = 0;
  uint16_t flags = 0;
  uint16_t version_needed = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t external_attributes = 0;
  bool is_folder = false;
  uint16_t version_made_by = 0;  // high byte: the host system (0 DOS, 10 NTFS, 14 VFAT)
  // The name's bytes as the central directory holds them, by size and CRC-32:
  // the local header must name the same file.
  uint16_t raw_name_size = 0;
  uint32_t raw_name_crc = 0;
  int64_t modification_time = 0;  // seconds since 1970, UTC: the 0x5455 extra's, else the DOS time
};

}  // namespace zipsetup
