// Setup.exe's entry point: the start-up flag, the command line, COM and the
// common controls, then the setup window as the program's one main window,
// or, for /VERYSILENT, the install with no window at all.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <shellapi.h>

#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "install/command_line.h"
#include "install/exit_code.h"
#include "install/run_log.h"
#include "install/run_report.h"
#include "install/setup_options.h"
#include "install/unattended_install.h"
#include "system/file.h"
#include "system/os_basics.h"
#include "system/text.h"
#include "system/user_steps.h"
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

using zipsetup::ExitCode;
using zipsetup::ExitStatus;
using zipsetup::win32::Narrow;
using zipsetup::win32::ParentConsole;
using zipsetup::win32::Widen;

// The program's arguments, as the system splits them (its own path left out).
std::vector<std::string> ThisArguments() {
  int argc = 0;
  const zipsetup::win32::UniqueLocal argv_block(::CommandLineToArgvW(::GetCommandLineW(), &argc));
  const auto* argv = static_cast<const LPWSTR*>(argv_block.get());
  std::vector<std::string> arguments;
  for (int i = 1; argv && i < argc; ++i) arguments.push_back(Narrow(argv[i]));
  return arguments;
}

void ShowBox(const std::string& text, UINT icon) {
  ::MessageBoxW(nullptr, Widen(text).c_str(), L"Setup", MB_OK | icon);
}

// The text ("\r\n" between lines) to the parent's console, line by line.
void WriteLines(ParentConsole& console, const std::string& text) {
  size_t begin = 0;
  for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    console.WriteLine(text.substr(begin, end - begin));
  }
  console.WriteLine(text.substr(begin));
}

// A command line that cannot be used: said on the parent's console, else in
// a message box unless no window was wanted, and logged where /LOG points.
int RefuseCommandLine(const std::vector<std::string>& arguments, const std::string& command_line,
                      const std::string& problem) {
  const zipsetup::RefusedCommandLine refused = zipsetup::ReadRefusedCommandLine(arguments);
  ParentConsole console;
  zipsetup::RunLog log;
  if (refused.log_file) {
    try {
      log = zipsetup::RunLog(*refused.log_file);
    } catch (const zipsetup::FileError&) {
      // Said below all the same.
    }
  }
  log.Line("Setup started: " + command_line);
  log.Line("Usage error: " + problem);
  log.Line("Exit code 2: " + std::string(ExitCodeMeaning(ExitCode::kUsageError)));
  const std::string text = "Setup: " + problem + "\r\n\r\n" + zipsetup::SetupUsage();
  if (console.attached()) {
    WriteLines(console, text);
  } else if (!refused.very_silent) {
    ShowBox(text, MB_ICONERROR);
  }
  return ExitStatus(ExitCode::kUsageError);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  zipsetup::win32::RestrictDllSearchPath();
  zipsetup::SystemServices& services = zipsetup::win32::Win32Services();
  // Fixed for the whole run, before any window exists.
  const bool has_persian_keyboard =
      zipsetup::NamesPersianKeyboard(services.KeyboardLanguageNames());

  const std::string command_line = Narrow(::GetCommandLineW());
  const std::vector<std::string> arguments = ThisArguments();
  zipsetup::ProgramStart start{zipsetup::ModuleFileName(), {}};
  try {
    start.options = zipsetup::ParseSetupOptions(arguments);
  } catch (const zipsetup::UsageError& error) {
    return RefuseCommandLine(arguments, command_line, error.what());
  }
  const zipsetup::SetupOptions& options = start.options;
  if (options.help) {
    ParentConsole console;
    if (console.attached()) {
      WriteLines(console, zipsetup::SetupUsage());
    } else if (options.mode != zipsetup::RunMode::kVerySilent) {
      ShowBox(zipsetup::SetupUsage(), MB_ICONINFORMATION);
    }
    return ExitStatus(ExitCode::kInstalled);
  }

  zipsetup::RunLog log;
  if (options.log_file) {
    try {
      log = zipsetup::RunLog(*options.log_file);
    } catch (const zipsetup::FileError& error) {
      return RefuseCommandLine(arguments, command_line,
                               std::string("the log cannot be written: ") + error.what());
    }
  }
  // Only an unattended run speaks to the console it was started from.
  std::optional<ParentConsole> console;
  if (options.unattended()) console.emplace();
  zipsetup::RunReport::Console to_console;
  if (console && console->attached()) {
    to_console = [&console](const std::string& line) { console->WriteLine(line); };
  }
  zipsetup::RunReport report(log, to_console);
  report.Step("Setup started: " + command_line);

  const zipsetup::win32::ComInit com;  // the shell link object and the folder dialog need it
  zipsetup::win32::InitCommonControlsFromSystem(ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS);

  zipsetup::ui::win32::Win32Toolkit toolkit(instance);
  const std::function<void(const std::string&)> open_address =
      [&toolkit](const std::string& address) { toolkit.OpenAddress(address); };
  auto without_window = [&] {
    const ExitCode code = zipsetup::InstallWithoutWindow(
        start.path, options, services, has_persian_keyboard, open_address, report);
    report.Finished(code);
    return ExitStatus(code);
  };
  if (options.mode == zipsetup::RunMode::kVerySilent) return without_window();

  // An elevated restart makes no shortcut, starts nothing and opens no page
  // itself: it asks the setup that started it, which runs as the user.
  std::unique_ptr<zipsetup::UserStepsChannel> starter;
  std::optional<zipsetup::HandedBackUserSteps> handed_back;
  if (options.hand_back) {
    starter = zipsetup::win32::ConnectHandBack(*options.hand_back);
    if (!starter) report.Step("The setup that started this run cannot be reached");
    handed_back.emplace(starter.get());
    start.user_steps = &*handed_back;
  }

  int status = 0;
  try {
    zipsetup::TfrmMain frmMain(toolkit, services, start, has_persian_keyboard, &report);
    status = toolkit.Run(frmMain);
    // This window started an elevated restart: its user's steps are done
    // here, as the user who started the setup, until it ends.
    zipsetup::DirectUserSteps direct(services, open_address);
    services.ServeElevatedRestart(direct);
  } catch (const std::exception& error) {
    // Only the window's own creation can fail here.
    if (options.unattended()) {
      // Nothing was asked of it but the progress: install without it.
      report.Step(std::string("The window cannot be shown: ") + error.what());
      return without_window();
    }
    ShowBox(error.what(), MB_ICONERROR);
    return 1;
  }
  if (options.unattended()) {
    report.Finished(static_cast<ExitCode>(status));
  } else {
    report.Step("The window was closed (exit code " + std::to_string(status) + ")");
  }
  return status;
}
