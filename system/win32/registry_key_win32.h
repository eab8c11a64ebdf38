// How a registry root and path of the services become the system's key and
// subkey, shared by the entry's reading and its removal.
#pragma once

#include <windows.h>

#include <string>

#include "system/services.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {

inline HKEY RootKey(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

// "\SOFTWARE\..." counts from the root: the system wants it without the "\".
inline std::wstring RelativeKey(const std::string& path) {
  return Widen(!path.empty() && path.front() == '\\' ? path.substr(1) : path);
}

}  // namespace zipsetup::win32
