#include "package/zip_extra.h"

#include "package/byte_cursor.h"
#include "package/zip_crypto.h"

namespace zipsetup::zip {

namespace {

constexpr uint16_t kNtfsTimesTag = 1;  // modification, access, creation
constexpr size_t kNtfsTimesSize = 24;
constexpr uint8_t kUnicodePathVersion = 1;

// Seconds from 1601 (where FILETIMEs count from) to 1970.
constexpr int64_t kFileTimeEpochOffset = 11644473600LL;
constexpr uint64_t kFileTimeTicksPerSecond = 10000000u;  // 100 ns ticks

std::optional<int64_t> TimestampModificationTime(std::string_view extra) {
  const std::optional<std::string_view> field = FindExtraField(extra, kExtraTimestamp);
  if (!field || field->size() < 5) return std::nullopt;
  ByteReader in(*field);
  if (!(in.U8() & kTimestampHasModification)) return std::nullopt;
  return static_cast<int32_t>(in.U32());
}

std::optional<int64_t> NtfsModificationTime(std::string_view extra) {
  const std::optional<std::string_view> field = FindExtraField(extra, kExtraNtfs);
  if (!field || field->size() < 8 + kNtfsTimesSize) return std::nullopt;
  ByteReader in(*field);
  in.Skip(4);  // reserved
  // Only a times attribute in the first place is read.
  if (in.U16() != kNtfsTimesTag || in.U16() < kNtfsTimesSize) return std::nullopt;
  const uint64_t ticks = in.U64();
  return static_cast<int64_t>(ticks / kFileTimeTicksPerSecond) - kFileTimeEpochOffset;
}

}  // namespace

std::optional<std::string_view> FindExtraField(std::string_view extra, uint16_t id) {
  ByteReader in(extra);
  while (in.Left() >= 4) {
    const uint16_t field_id = in.U16();
    const uint16_t size = in.U16();
    if (size > in.Left()) break;
    const std::string_view data = in.Bytes(size);
    if (field_id == id) return data;
  }
  return std::nullopt;
}

std::optional<int64_t> ExtraModificationTime(std::string_view extra) {
  if (const std::optional<int64_t> time = TimestampModificationTime(extra)) return time;
  return NtfsModificationTime(extra);
}

std::optional<std::string_view> UnicodePathExtra(std::string_view extra,
                                                 std::string_view stored_name) {
  const std::optional<std::string_view> field = FindExtraField(extra, kExtraUnicodePath);
  if (!field || field->size() < 5) return std::nullopt;
  ByteReader in(*field);
  if (in.U8() != kUnicodePathVersion) return std::nullopt;
  if (in.U32() != Crc32(0, stored_name.data(), stored_name.size())) return std::nullopt;
  return in.Bytes(in.Left());
}

}  // namespace zipsetup::zip
