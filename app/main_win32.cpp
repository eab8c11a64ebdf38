// Setup.exe's entry point: the DLL search restricted first, then the whole
// program (app/run_setup.h) on the system's services and its Win32 side: the
// parent's console, message boxes, COM, the common controls and the window
// toolkit, and the hand-back pipe of an elevated restart.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/run_setup.h"
#include "system/os_basics.h"
#include "system/win32/com_ptr.h"
#include "system/win32/hand_back_win32.h"
#include "system/win32/parent_console.h"
#include "system/win32/services_win32.h"
#include "system/win32/system_library_win32.h"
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

// The program's arguments, as the system splits them (its own path left out).
std::vector<std::string> ThisArguments() {
  int argc = 0;
  const zipsetup::win32::UniqueLocal argv_block(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  const auto* argv = static_cast<const LPWSTR*>(argv_block.get());
  std::vector<std::string> arguments;
  for (int i = 1; argv && i < argc; ++i) arguments.push_back(Narrow(argv[i]));
  return arguments;
}

class Win32SetupPlatform final : public zipsetup::SetupPlatform {
 public:
  explicit Win32SetupPlatform(HINSTANCE instance) : instance_(instance) {}

  bool AttachParentConsole() override {
    if (!console_) console_.emplace();
    return console_->attached();
  }
  void WriteConsoleLine(const std::string& line) override { console_->WriteLine(line); }

  void ShowBox(zipsetup::ui::MessageKind kind, const std::string& text) override {
    const UINT icon = kind == zipsetup::ui::MessageKind::kError ? MB_ICONERROR : MB_ICONINFORMATION;
    ::MessageBoxW(nullptr, zipsetup::win32::Widen(text).c_str(), L"Setup", MB_OK | icon);
  }

  zipsetup::ui::Toolkit& StartToolkit() override {
    com_.emplace();  // the shell link object and the folder dialog need it
    zipsetup::win32::InitCommonControlsFromSystem(ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS);
    return toolkit_.emplace(instance_);
  }

  int RunMainWindow(zipsetup::ui::Form& form) override { return toolkit_->Run(form); }

  std::unique_ptr<zipsetup::UserStepsChannel> ConnectHandBack(const std::string& name) override {
    return zipsetup::win32::ConnectHandBack(name);
  }

 private:
  HINSTANCE instance_;
  std::optional<zipsetup::win32::ParentConsole> console_;
  // The toolkit goes before COM does.
  std::optional<zipsetup::win32::ComInit> com_;
  std::optional<zipsetup::ui::win32::Win32Toolkit> toolkit_;
};

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  zipsetup::win32::RestrictDllSearchPath();
  Win32SetupPlatform platform(instance);
  return zipsetup::RunSetup(
      {zipsetup::ModuleFileName(), Narrow(::GetCommandLineW()), ThisArguments()},
      zipsetup::win32::Win32Services(), platform);
}
