// The free space of a volume, for the check before an unattended install.
#include <windows.h>

#include <optional>
#include <string>

#include "system/win32/long_path.h"
#include "system/win32/services_win32.h"

namespace zipsetup::win32 {

std::optional<int64_t> Win32SystemServices::FreeDiskSpace(const std::string& folder) {
  // What this user may write: quotas count, so not the volume's total free bytes.
  ULARGE_INTEGER available{};
  // A share's root is only taken with its trailing backslash.
  std::wstring path = LongPath(folder);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  if (!::GetDiskFreeSpaceExW(path.c_str(), &available, nullptr, nullptr)) return std::nullopt;
  return available.QuadPart > static_cast<ULONGLONG>(INT64_MAX)
             ? INT64_MAX
             : static_cast<int64_t>(available.QuadPart);
}

}  // namespace zipsetup::win32
