// Setup.exe's entry point: the start-up flag, COM and the common controls, then
// the setup window as the program's one main window.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "system/os_basics.h"
#include "system/text.h"
#include "system/win32/com_ptr.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"
#include "ui/win32/toolkit_win32.h"

// Replaces libstdc++'s verbose handler for an uncaught exception: it prints to
// a console a GUI program does not have, and it pulls in the C++ demangler
// (about 50 KB of the exe). Ending at once is all it could do for us anyway.
namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace {

using zipsetup::win32::Narrow;

// The program's own file and its arguments, as the system split them.
zipsetup::ProgramStart ThisStart() {
  int argc = 0;
  const zipsetup::win32::UniqueLocal argv_block(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  const auto* argv = static_cast<const LPWSTR*>(argv_block.get());
  zipsetup::ProgramStart start{zipsetup::ModuleFileName(), {}};
  for (int i = 1; argv && i < argc; ++i) start.arguments.push_back(Narrow(argv[i]));
  return start;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  zipsetup::SystemServices& services = zipsetup::win32::Win32Services();
  // Fixed for the whole run, before any window exists.
  const bool has_persian_keyboard =
      zipsetup::NamesPersianKeyboard(services.KeyboardLanguageNames());

  const zipsetup::win32::ComInit com;  // the shell link object and the folder dialog need it
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);

  zipsetup::ui::win32::Win32Toolkit toolkit(instance);
  try {
    zipsetup::TfrmMain frmMain(toolkit, services, ThisStart(), has_persian_keyboard);
    return toolkit.Run(frmMain);
  } catch (const std::exception& error) {
    // Only the window's own creation can fail here; say so and give up.
    ::MessageBoxW(nullptr, zipsetup::win32::Widen(error.what()).c_str(), L"Setup",
                  MB_OK | MB_ICONERROR);
    return 1;
  }
}
