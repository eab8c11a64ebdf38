#include "test_paths.h"

#include <windows.h>

#include <string>

#include "system/file.h"
#include "system/os_basics.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::testing {

std::string TestProgramFolder() {
  wchar_t path[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder = path;
  return win32::Narrow(folder.substr(0, folder.find_last_of(L'\\') + 1));
}

TempFolder::TempFolder(const std::string& stem) {
  wchar_t temp[MAX_PATH] = {};
  GetTempPathW(MAX_PATH, temp);
  path_ = win32::Narrow(temp) + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" +
          std::to_string(SystemRandomSeed() % 1000000);
  CreateDirectories(path_);
}

TempFolder::~TempFolder() {
  DeleteFolderContents(path_);
  RemoveEmptyDirectory(path_);
}

std::string ReadUtf16File(const std::string& path) {
  win32::UniqueFileHandle file(CreateFileW(win32::Widen(path).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!file) return {};
  std::wstring text;
  wchar_t buffer[1024];
  DWORD got = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    text.append(buffer, got / sizeof(wchar_t));
  }
  return win32::Narrow(text);
}

}  // namespace zipsetup::testing
