// The free space of a volume and its cluster size, for the check before an
// install.
#include <windows.h>

#include <optional>
#include <string>

#include "system/win32/long_path.h"
#include "system/win32/services_win32.h"
#include "system/win32/utf.h"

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

int64_t Win32SystemServices::ClusterSize(const std::string& folder) {
  // GetDiskFreeSpaceW wants the volume's root (a mounted folder is one):
  // the root is asked of the system, not cut from the path.
  wchar_t root[MAX_PATH + 1] = {};
  if (!::GetVolumePathNameW(Widen(folder).c_str(), root, MAX_PATH)) return kUnknownClusterSize;
  DWORD sectors_per_cluster = 0;
  DWORD bytes_per_sector = 0;
  DWORD free_clusters = 0;
  DWORD total_clusters = 0;
  if (!::GetDiskFreeSpaceW(root, &sectors_per_cluster, &bytes_per_sector, &free_clusters,
                           &total_clusters) ||
      sectors_per_cluster == 0 || bytes_per_sector == 0) {
    return kUnknownClusterSize;
  }
  return static_cast<int64_t>(sectors_per_cluster) * bytes_per_sector;
}

}  // namespace zipsetup::win32
