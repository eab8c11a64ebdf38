// A stand-in for a program the setup starts (the command interpreter of the
// plug-in links): put in the test prefix's system folder under that program's
// name, it appends the command line it was started with, as one UTF-8 line
// ending in CR LF, to the file named by ZIPSETUP_RECORD_FILE, and exits with 0.
// So an end-to-end test sees exactly what the setup asked the system to run,
// including which program file it named. Exit status 2 when the variable is
// missing or the file cannot be written.
#include <windows.h>

#include <string>

#include "system/win32/unique_handle.h"

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

}  // namespace

int wmain() {
  wchar_t record[MAX_PATH * 2] = {};
  const DWORD length = GetEnvironmentVariableW(L"ZIPSETUP_RECORD_FILE", record, MAX_PATH * 2);
  if (length == 0 || length >= MAX_PATH * 2) return 2;
  // Appending: a test that expects one start sees a second one as a second line.
  const zipsetup::win32::UniqueFileHandle file(
      CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return 2;
  const std::string line = Utf8(GetCommandLineW()) + "\r\n";
  DWORD written = 0;
  if (!WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
      written != line.size()) {
    return 2;
  }
  return 0;
}
