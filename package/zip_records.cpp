#include "package/zip_records.h"

#include "package/byte_cursor.h"

namespace zipsetup::zip {

namespace {

// A cursor after the signature when `bytes` hold a whole record of `size`
// bytes that starts with `signature`.
std::optional<ByteReader> OpenRecord(std::span<const unsigned char> bytes, size_t size,
                                     uint32_t signature) {
  if (bytes.size() < size) return std::nullopt;
  ByteReader in(bytes.first(size));
  if (in.U32() != signature) return std::nullopt;
  return in;
}

}  // namespace

std::optional<LocalHeader> ReadLocalHeader(std::span<const unsigned char> bytes) {
  std::optional<ByteReader> in = OpenRecord(bytes, kLocalHeaderSize, kLocalHeaderSig);
  if (!in) return std::nullopt;
  LocalHeader header;
  header.version_needed = in->U16();
  header.flags = in->U16();
  header.method = in->U16();
  header.dos_time = in->U16();
  header.dos_date = in->U16();
  header.crc32 = in->U32();
  header.packed_size = in->U32();
  header.unpacked_size = in->U32();
  header.name_size = in->U16();
  header.extra_size = in->U16();
  return header;
}

std::optional<CentralHeader> ReadCentralHeader(std::span<const unsigned char> bytes) {
  std::optional<ByteReader> in = OpenRecord(bytes, kCentralHeaderSize, kCentralHeaderSig);
  if (!in) return std::nullopt;
  CentralHeader header;
  header.version_made_by = in->U16();
  header.version_needed = in->U16();
  header.flags = in->U16();
  header.method = in->U16();
  header.dos_time = in->U16();
  header.dos_date = in->U16();
  header.crc32 = in->U32();
  header.packed_size = in->U32();
  header.unpacked_size = in->U32();
  header.name_size = in->U16();
  header.extra_size = in->U16();
  header.comment_size = in->U16();
  header.disk_start = in->U16();
  header.internal_attributes = in->U16();
  header.external_attributes = in->U32();
  header.local_header_offset = in->U32();
  return header;
}

std::optional<Zip64EndRecord> ReadZip64EndRecord(std::span<const unsigned char> bytes) {
  std::optional<ByteReader> in = OpenRecord(bytes, kZip64EndRecordSize, kZip64EndRecordSig);
  if (!in) return std::nullopt;
  Zip64EndRecord record;
  record.record_size = in->U64();
  record.version_made_by = in->U16();
  record.version_needed = in->U16();
  record.disk = in->U32();
  record.directory_disk = in->U32();
  record.entries_on_disk = in->U64();
  record.entries = in->U64();
  record.directory_size = in->U64();
  record.directory_offset = in->U64();
  return record;
}

std::optional<Zip64Locator> ReadZip64Locator(std::span<const unsigned char> bytes) {
  std::optional<ByteReader> in = OpenRecord(bytes, kZip64LocatorSize, kZip64LocatorSig);
  if (!in) return std::nullopt;
  Zip64Locator locator;
  locator.end_record_disk = in->U32();
  locator.end_record_offset = in->U64();
  locator.disk_count = in->U32();
  return locator;
}

std::optional<EndRecord> ReadEndRecord(std::span<const unsigned char> bytes) {
  std::optional<ByteReader> in = OpenRecord(bytes, kEndRecordSize, kEndRecordSig);
  if (!in) return std::nullopt;
  EndRecord record;
  record.disk = in->U16();
  record.directory_disk = in->U16();
  record.entries_on_disk = in->U16();
  record.entries = in->U16();
  record.directory_size = in->U32();
  record.directory_offset = in->U32();
  record.comment_size = in->U16();
  return record;
}

}  // namespace zipsetup::zip
