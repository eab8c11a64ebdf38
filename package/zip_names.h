// Internal: how a stored entry name becomes UTF-8, and DOS date/time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zipsetup::zip {

bool IsValidUtf8(std::string_view bytes);
bool IsAscii(std::string_view bytes);

// The entry's name in UTF-8: as stored when general-purpose bit 11 is set or
// the bytes are valid UTF-8 with a non-ASCII byte; else the Info-ZIP Unicode
// Path extra (0x7075, version 1) whose CRC-32 matches the stored name; else
// the stored bytes in the system's OEM code page (CP437 off Windows).
// `extra` is the entry's central extra field.
std::string DecodeStoredName(std::string_view raw, uint16_t flags, std::string_view extra);

// DOS date and time, taken as UTC (the writer stores UTC), to seconds since
// 1970. Out-of-range fields are clamped, so every pair gives a time.
int64_t DosToUnixTime(uint16_t dos_date, uint16_t dos_time);
// Seconds since 1970 (UTC) to DOS date and time; clamped to 1980..2107, odd
// seconds rounded down.
void UnixToDosTime(int64_t unix_time, uint16_t& dos_date, uint16_t& dos_time);

}  // namespace zipsetup::zip
