#include <windows.h>

#include "system/dos_attributes.h"
#include "system/win32/utf.h"

namespace zipsetup {

bool ApplyDosAttributes(const std::string& path, uint8_t attributes) {
  const DWORD bits =
      attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (bits == 0) return true;
  const std::wstring w = win32::Widen(path);
  const DWORD now = GetFileAttributesW(w.c_str());
  if (now == INVALID_FILE_ATTRIBUTES) return false;
  return SetFileAttributesW(w.c_str(), (now & ~FILE_ATTRIBUTE_NORMAL) | bits) != 0;
}

}  // namespace zipsetup
