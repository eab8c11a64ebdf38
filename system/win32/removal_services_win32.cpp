// The uninstaller's services object and its deletion of whole registry keys,
// apart from the reading of them that the setup shares: the object's table of
// virtual functions goes with DeleteRegistryKey, and it names the removal
// role's every function (the temporary copy among them), which Setup.exe
// must not carry.
#include <windows.h>

#include <string>

#include "system/win32/registry_key_win32.h"
#include "system/win32/services_win32.h"

namespace zipsetup::win32 {

Removal Win32RemovalServices::DeleteRegistryKey(RegistryRoot root, const std::string& path) {
  // No registry-view flag, as in the writer and the read.
  switch (::RegDeleteTreeW(RootKey(root), RelativeKey(path).c_str())) {
    case ERROR_SUCCESS:
      return Removal::kRemoved;
    case ERROR_FILE_NOT_FOUND:
      return Removal::kMissing;
    case ERROR_ACCESS_DENIED:
      return Removal::kDenied;
    default:
      return Removal::kOther;
  }
}

bool Win32RemovalServices::DeleteAtRestart(const std::string& path) {
  return Win32SystemServices::DeleteAtRestart(path);
}

Win32RemovalServices& Win32ServicesForRemoval() {
  static Win32RemovalServices services;
  return services;
}

}  // namespace zipsetup::win32
