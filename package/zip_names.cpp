#include "package/zip_names.h"

#include <algorithm>
#include <optional>

#include "package/zip_extra.h"
#include "package/zip_records.h"
#include "system/os_basics.h"

namespace zipsetup::zip {

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

}  // namespace

std::string DecodeStoredName(std::string_view raw, uint16_t flags, std::string_view extra) {
  if ((flags & kFlagUtf8) || (!IsAscii(raw) && IsValidUtf8(raw))) return std::string(raw);
  if (const std::optional<std::string_view> unicode = UnicodePathExtra(extra, raw)) {
    return std::string(*unicode);
  }
  // Without a UTF-8 mark: the code page of the system that made it, which
  // the reading system's OEM code page stands in for.
  return OemTextToUtf8(raw);
}

int64_t DosToUnixTime(uint16_t dos_date, uint16_t dos_time) {
  const int64_t year = 1980 + (dos_date >> 9);
  const unsigned month = std::clamp<unsigned>((dos_date >> 5) & 0x0F, 1, 12);
  const unsigned day = std::clamp<unsigned>(dos_date & 0x1F, 1, 31);
  const unsigned hour = std::min<unsigned>(dos_time >> 11, 23);
  const unsigned minute = std::min<unsigned>((dos_time >> 5) & 0x3F, 59);
  const unsigned second = std::min<unsigned>((dos_time & 0x1F) * 2u, 59);
  return DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
}

}  // namespace zipsetup::zip
