// The records and the DOS times as the writer puts them, apart from their
// reading: the setup and the uninstaller only read packages and so carry
// none of this.
#include <algorithm>

#include "package/byte_cursor.h"
#include "package/zip_names.h"
#include "package/zip_records.h"

namespace zipsetup::zip {

namespace {

// The civil date (proleptic Gregorian) of a count of days since 1970-01-01.
void CivilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  // Day 0 becomes 0000-03-01, so a leap day is the last day of its year and month lengths follow
  // one formula.
  z += 719468;
  // Floors for negative counts too, which keeps `doe` within 0 to 146096, the days of one 400-year
  // cycle.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  // Takes the cycle's leap days out before dividing by 365. For 1980-01-01, `doe` is 138732, which
  // gives year 379 of era 4: 1979, counted from March.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months count from March as 0, and each five from there span 153 days. Day 306 gives `mp` 10
  // and `d` 1: January 1.
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil one: 1979
  // becomes 1980.
  y += m <= 2;
}

}  // namespace

void UnixToDosTime(int64_t unix_time, uint16_t& dos_date, uint16_t& dos_time) {
  constexpr int64_t kFirst = 315532800;  // 1980-01-01 00:00:00
  constexpr int64_t kLast = 4354819198;  // 2107-12-31 23:59:58
  // Keeps the year offset within its seven bits (0 to 127) and the divisions below free of
  // negative values. Time 0 comes out as 1980-01-01, date 0x0021.
  unix_time = std::clamp(unix_time, kFirst, kLast);
  const int64_t days = unix_time / 86400;
  const int64_t secs = unix_time % 86400;
  int64_t y;
  unsigned m, d;
  CivilFromDays(days, y, m, d);
  dos_date = static_cast<uint16_t>(((y - 1980) << 9) | (m << 5) | d);
  // Seconds are halved to fit five bits, so an odd one rounds down: 23:59:59 is stored as
  // 23:59:58, 0xBF7D.
  dos_time =
      static_cast<uint16_t>(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
}

// Appends the fixed part only. The caller must add exactly `name_size` and `extra_size` bytes
// right behind it.
void PutLocalHeader(std::string& out, const LocalHeader& header) {
  ByteWriter put(out);
  put.U32(kLocalHeaderSig);
  put.U16(header.version_needed);
  put.U16(header.flags);
  put.U16(header.method);
  put.U16(header.dos_time);
  put.U16(header.dos_date);
  put.U32(header.crc32);
  put.U32(header.packed_size);
  put.U32(header.unpacked_size);
  put.U16(header.name_size);
  put.U16(header.extra_size);
}

void PutDataDescriptor(std::string& out, const DataDescriptor& descriptor) {
  ByteWriter put(out);
  put.U32(kDataDescriptorSig);
  put.U32(descriptor.crc32);
  // The descriptor does not record its own width: this flag has to agree with the entry's use of
  // ZIP64, and be set once either size exceeds 32 bits, since the casts below drop the high half.
  if (descriptor.sizes_64_bit) {
    put.U64(descriptor.packed_size);
    put.U64(descriptor.unpacked_size);
  } else {
    put.U32(static_cast<uint32_t>(descriptor.packed_size));
    put.U32(static_cast<uint32_t>(descriptor.unpacked_size));
  }
}

void PutCentralHeader(std::string& out, const CentralHeader& header) {
  ByteWriter put(out);
  put.U32(kCentralHeaderSig);
  put.U16(header.version_made_by);
  put.U16(header.version_needed);
  put.U16(header.flags);
  put.U16(header.method);
  put.U16(header.dos_time);
  put.U16(header.dos_date);
  put.U32(header.crc32);
  put.U32(header.packed_size);
  put.U32(header.unpacked_size);
  put.U16(header.name_size);
  put.U16(header.extra_size);
  put.U16(header.comment_size);
  put.U16(header.disk_start);
  put.U16(header.internal_attributes);
  put.U32(header.external_attributes);
  // Either the real offset or the ZIP64 marker. With the marker, the caller's extra block must
  // carry the offset.
  put.U32(header.local_header_offset);
}

void PutZip64EndRecord(std::string& out, const Zip64EndRecord& record) {
  ByteWriter put(out);
  put.U32(kZip64EndRecordSig);
  // Written as given, not computed, so a change to the fields below must also change the caller's
  // value.
  put.U64(record.record_size);
  put.U16(record.version_made_by);
  put.U16(record.version_needed);
  put.U32(record.disk);
  put.U32(record.directory_disk);
  put.U64(record.entries_on_disk);
  put.U64(record.entries);
  put.U64(record.directory_size);
  put.U64(record.directory_offset);
}

// Belongs directly before the end record, where readers look for it.
void PutZip64Locator(std::string& out, const Zip64Locator& locator) {
  ByteWriter put(out);
  put.U32(kZip64LocatorSig);
  put.U32(locator.end_record_disk);
  put.U64(locator.end_record_offset);
  put.U32(locator.disk_count);
}

void PutEndRecord(std::string& out, const EndRecord& record) {
  ByteWriter put(out);
  put.U32(kEndRecordSig);
  put.U16(record.disk);
  put.U16(record.directory_disk);
  // The caller puts markers into these narrower fields when the ZIP64 record holds the real
  // values.
  put.U16(record.entries_on_disk);
  put.U16(record.entries);
  put.U32(record.directory_size);
  put.U32(record.directory_offset);
  put.U16(record.comment_size);
}

}  // namespace zipsetup::zip
