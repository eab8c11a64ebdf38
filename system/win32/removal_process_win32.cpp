// Starting a program elevated and waiting for it: the uninstaller's alone, so
// in a file of its own that Setup.exe does not link.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <shellapi.h>

#include <optional>
#include <string>

#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {

std::optional<int> Win32RemovalServices::RunElevatedAndWait(NativeWindow owner,
                                                            const std::string& file,
                                                            const std::string& parameters) {
  const std::wstring wfile = Widen(file);
  if (!IsFullPath(wfile)) return std::nullopt;
  const std::wstring wparameters = Widen(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = reinterpret_cast<HWND>(owner);
  info.lpVerb = L"runas";
  info.lpFile = wfile.c_str();
  info.lpParameters = wparameters.c_str();
  info.nShow = SW_SHOWNORMAL;
  const bool started = ::ShellExecuteExW(&info) != FALSE;
  const UniqueHandle process(info.hProcess);
  if (!started || !process) return std::nullopt;
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.get(), &exit_code)) return std::nullopt;
  return static_cast<int>(exit_code);
}

}  // namespace zipsetup::win32
