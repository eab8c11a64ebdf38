// A temporary file that goes when it is closed: the tool's spill of a large
// item. In a file of its own, which the shipped programs do not take.
#include <windows.h>

#include <string>

#include "system/file.h"
#include "system/path.h"
#include "system/text.h"
#include "system/win32/long_path.h"
#include "system/win32/utf.h"

namespace zipsetup {

File File::CreateTemporary() {
  wchar_t folder[MAX_PATH + 1];
  const DWORD n = GetTempPathW(MAX_PATH + 1, folder);
  if (n == 0 || n > MAX_PATH) {
    throw FileError(
        SystemFileFailure("cannot find", "the temporary folder", static_cast<int>(GetLastError())));
  }
  const std::string base = win32::Narrow(std::wstring_view(folder, n));
  std::string path;
  HANDLE h = INVALID_HANDLE_VALUE;
  DWORD code = 0;
  // A random name taken by someone else is tried again under another.
  for (int attempt = 0; h == INVALID_HANDLE_VALUE && attempt < 8; ++attempt) {
    path = JoinPath(base, "~zs" + RandomName(12) + ".tmp");
    h = CreateFileW(win32::LongPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    code = GetLastError();
    if (h == INVALID_HANDLE_VALUE && code != ERROR_FILE_EXISTS) break;
  }
  if (h == INVALID_HANDLE_VALUE) {
    throw FileError(SystemFileFailure("cannot create", path, static_cast<int>(code)));
  }
  File file;
  file.handle_ = reinterpret_cast<intptr_t>(h);
  file.path_ = path;
  return file;
}

}  // namespace zipsetup
