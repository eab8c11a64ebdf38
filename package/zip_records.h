// Internal: the fixed-size records of a ZIP archive as plain structs with
// named fields, each with the function that reads it and the one that puts
// it, so that the reader and the writer share one layout.
//
// A Read function takes the bytes that should hold the record and gives
// nothing when they are fewer than the record's size or do not start with
// its signature; it reads the fixed part only and checks no field against
// the file, which is left to the caller. A Put function appends the record,
// its signature first, writing every field as given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zipsetup::zip {

inline constexpr uint32_t kLocalHeaderSig = 0x04034b50;
inline constexpr uint32_t kDataDescriptorSig = 0x08074b50;
inline constexpr uint32_t kCentralHeaderSig = 0x02014b50;
inline constexpr uint32_t kZip64EndRecordSig = 0x06064b50;
inline constexpr uint32_t kZip64LocatorSig = 0x07064b50;
inline constexpr uint32_t kEndRecordSig = 0x06054b50;

// Sizes of the fixed parts, signature included.
inline constexpr size_t kLocalHeaderSize = 30;
inline constexpr size_t kCentralHeaderSize = 46;
inline constexpr size_t kZip64EndRecordSize = 56;
inline constexpr size_t kZip64LocatorSize = 20;
inline constexpr size_t kEndRecordSize = 22;
inline constexpr size_t kMaxCommentSize = 0xFFFF;

// A 32-bit size or offset (16-bit disk number) with this value stands for
// one held in the entry's ZIP64 extra field.
inline constexpr uint32_t kZip64Marker32 = 0xFFFFFFFFu;
inline constexpr uint16_t kZip64Marker16 = 0xFFFFu;

// General-purpose flag bits.
inline constexpr uint16_t kFlagEncrypted = 1u << 0;
inline constexpr uint16_t kFlagDataDescriptor = 1u << 3;
inline constexpr uint16_t kFlagStrongEncryption = 1u << 6;
inline constexpr uint16_t kFlagUtf8 = 1u << 11;

inline constexpr uint16_t kMethodStored = 0;
inline constexpr uint16_t kMethodDeflated = 8;
inline constexpr uint16_t kMethodZstd = 93;  // Zstandard, one frame per entry

// The Traditional PKWARE Encryption header in front of an entry's data.
inline constexpr size_t kEncryptionHeaderSize = 12;

// In front of each entry's data; its name and extra field follow it.
struct LocalHeader {
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc32 = 0;
  uint32_t packed_size = 0;
  uint32_t unpacked_size = 0;
  uint16_t name_size = 0;
  uint16_t extra_size = 0;
};

// After an entry's data when flag bit 3 is set.
struct DataDescriptor {
  uint32_t crc32 = 0;
  uint64_t packed_size = 0;
  uint64_t unpacked_size = 0;
  bool sizes_64_bit = false;  // the entry is a ZIP64 one: both sizes take 8 bytes
};

// One entry of the central directory; its name, extra field and comment follow it.
struct CentralHeader {
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc32 = 0;
  uint32_t packed_size = 0;
  uint32_t unpacked_size = 0;
  uint16_t name_size = 0;
  uint16_t extra_size = 0;
  uint16_t comment_size = 0;
  uint16_t disk_start = 0;
  uint16_t internal_attributes = 0;
  uint32_t external_attributes = 0;
  uint32_t local_header_offset = 0;
};

// Ends the central directory when one of its counts, sizes or offsets does
// not fit the end record; the ZIP64 locator follows it.
struct Zip64EndRecord {
  uint64_t record_size = 0;  // of the rest of the record, after this field
  uint16_t version_made_by = 0;
  uint16_t version_needed = 0;
  uint32_t disk = 0;
  uint32_t directory_disk = 0;
  uint64_t entries_on_disk = 0;
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;
};

// Right in front of the end record: where the ZIP64 end record lies.
struct Zip64Locator {
  uint32_t end_record_disk = 0;
  uint64_t end_record_offset = 0;  // counted from the archive's start
  uint32_t disk_count = 0;
};

// The last record of an archive; its comment follows it.
struct EndRecord {
  uint16_t disk = 0;
  uint16_t directory_disk = 0;
  uint16_t entries_on_disk = 0;
  uint16_t entries = 0;
  uint32_t directory_size = 0;
  uint32_t directory_offset = 0;
  uint16_t comment_size = 0;
};

std::optional<LocalHeader> ReadLocalHeader(std::span<const unsigned char> bytes);
std::optional<CentralHeader> ReadCentralHeader(std::span<const unsigned char> bytes);
std::optional<Zip64EndRecord> ReadZip64EndRecord(std::span<const unsigned char> bytes);
std::optional<Zip64Locator> ReadZip64Locator(std::span<const unsigned char> bytes);
std::optional<EndRecord> ReadEndRecord(std::span<const unsigned char> bytes);

void PutLocalHeader(std::string& out, const LocalHeader& header);
void PutDataDescriptor(std::string& out, const DataDescriptor& descriptor);
void PutCentralHeader(std::string& out, const CentralHeader& header);
void PutZip64EndRecord(std::string& out, const Zip64EndRecord& record);
void PutZip64Locator(std::string& out, const Zip64Locator& locator);
void PutEndRecord(std::string& out, const EndRecord& record);

}  // namespace zipsetup::zip
