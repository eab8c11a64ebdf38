// Internal: the fields of an entry's extra block that the reader and the
// writer know: ZIP64 values, modification times and the Unicode path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zipsetup::zip {

inline constexpr uint16_t kExtraZip64 = 0x0001;
inline constexpr uint16_t kExtraNtfs = 0x000A;
inline constexpr uint16_t kExtraTimestamp = 0x5455;
inline constexpr uint16_t kExtraUnicodePath = 0x7075;

// The extended timestamp field's flag: the modification time is present.
inline constexpr uint8_t kTimestampHasModification = 1u << 0;

// The data of the first field with `id` in an entry's extra block, or nothing.
// A field whose stated size runs past the block ends the walk there.
std::optional<std::string_view> FindExtraField(std::string_view extra, uint16_t id);

// Seconds since 1970 (UTC) of the extended timestamp field's modification
// time, else of the NTFS field's; nothing when neither holds one.
std::optional<int64_t> ExtraModificationTime(std::string_view extra);

// The UTF-8 name of the Unicode Path field (version 1), or nothing when there
// is none or its CRC-32 is not that of `stored_name`: an archiver that renamed
// the entry without knowing the field left it stale.
std::optional<std::string_view> UnicodePathExtra(std::string_view extra,
                                                 std::string_view stored_name);

// The values of a ZIP64 field, in the order they are stored; each is present
// only when the header's 32-bit field says it is (holds all ones).
struct Zip64Values {
  std::optional<uint64_t> unpacked_size;
  std::optional<uint64_t> packed_size;
  std::optional<uint64_t> local_header_offset;
};

// Appends a ZIP64 field holding the values that are present.
void PutZip64Extra(std::string& out, const Zip64Values& values);

// Appends an extended timestamp field holding the modification time alone.
void PutTimestampExtra(std::string& out, int32_t modification_time);

}  // namespace zipsetup::zip
