// uninstall.exe's entry point: the common controls, then the uninstaller
// with the system's services and message boxes.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "system/os_basics.h"
#include "system/win32/services_win32.h"
#include "system/win32/system_library_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"
#include "ui/win32/toolkit_win32.h"
#include "uninstall/uninstaller.h"

// As in Setup.exe: no console to print to, and no demangler in the exe.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {

std::vector<std::string> Arguments() {
  int argc = 0;
  const zipsetup::win32::UniqueLocal argv_block(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  const auto* argv = static_cast<const LPWSTR*>(argv_block.get());
  std::vector<std::string> arguments;
  for (int i = 1; argv && i < argc; ++i) arguments.push_back(zipsetup::win32::Narrow(argv[i]));
  return arguments;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  zipsetup::win32::RestrictDllSearchPath();
  // A working folder inside the installation would keep its folder in use.
  wchar_t system_folder[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryW(system_folder, MAX_PATH);
  if (n > 0 && n < MAX_PATH) ::SetCurrentDirectoryW(system_folder);

  zipsetup::win32::InitCommonControlsFromSystem(ICC_STANDARD_CLASSES);
  zipsetup::ui::win32::Win32Toolkit toolkit(instance);
  zipsetup::win32::Win32RemovalServices& services = zipsetup::win32::Win32ServicesForRemoval();
  return zipsetup::RunUninstaller({zipsetup::ModuleFileName(), Arguments()}, toolkit, services,
                                  services);
}
