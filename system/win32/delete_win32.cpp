// Deleting by path, apart from the other file functions, so that a program
// that never deletes by path (the setup) carries none of it.
#include <windows.h>

#include <string>

#include "system/file.h"
#include "system/folder.h"
#include "system/win32/long_path.h"

namespace zipsetup {

Removal DeleteFileAt(const std::string& path) {
  const std::wstring w = win32::LongPath(path);
  if (DeleteFileW(w.c_str())) return Removal::kRemoved;
  const DWORD code = GetLastError();
  // A read-only file stays unless its attribute is cleared first.
  const DWORD a = GetFileAttributesW(w.c_str());
  if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY) &&
      SetFileAttributesW(w.c_str(), a & ~FILE_ATTRIBUTE_READONLY)) {
    if (DeleteFileW(w.c_str())) return Removal::kRemoved;
    return RemovalOfSystemError(static_cast<int>(GetLastError()));
  }
  return RemovalOfSystemError(static_cast<int>(code));
}

Removal DeleteFolderContents(const std::string& folder) {
  try {
    return Folder::Open(folder).RemoveContents();
  } catch (const FileError& error) {
    return RemovalOfSystemError(error.code());
  }
}

}  // namespace zipsetup
