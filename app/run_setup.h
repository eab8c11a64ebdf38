// Setup.exe as a whole, behind its entry point: the command line (the usage
// and its refusals), the log of /LOG and the console of an unattended run,
// then the install with no window (/VERYSILENT) or the setup window as the
// program's one main window. It works on SystemServices and SetupPlatform
// only, so every path can be driven natively through fakes.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "system/services.h"
#include "system/user_steps.h"
#include "ui/form.h"

namespace zipsetup {

// What the setup needs of its system beyond SystemServices: the console of
// the process that started it, message boxes of its own, the window toolkit
// and the elevated restart's way back. Win32 in Setup.exe, a fake in tests.
class SetupPlatform {
 public:
  // Attaches to the console of the process that started the setup, for the
  // rest of the program; false when that process has none.
  virtual bool AttachParentConsole() = 0;
  // One line to that console; a line that cannot be written is lost.
  virtual void WriteConsoleLine(const std::string& line) = 0;
  // A message box of the setup itself, with no window of its own: the usage,
  // or why the setup cannot start.
  virtual void ShowBox(ui::MessageKind kind, const std::string& text) = 0;
  // Makes ready what the windows and the shell need, then the window
  // toolkit, which lives as long as the platform. Called once, before any
  // window exists.
  virtual ui::Toolkit& StartToolkit() = 0;
  // Runs `form` as the program's one main window, through the toolkit, until
  // it ends: the exit status it gave. Throws Error when the window cannot be
  // made.
  virtual int RunMainWindow(ui::Form& form) = 0;
  // The elevated restart's channel to the setup that started it (the value of
  // its switch); null when that setup cannot be reached.
  virtual std::unique_ptr<UserStepsChannel> ConnectHandBack(const std::string& name) = 0;

 protected:
  // Never deleted through this interface.
  ~SetupPlatform() = default;
};

struct SetupStart {
  std::string program_path;            // the setup's own file
  std::string command_line;            // as the system gave it, for the log
  std::vector<std::string> arguments;  // without the program's own path
};

// The whole program; returns its exit status:
// - /HELP or /?: the usage on the parent's console, else in a box (none with
//   /VERYSILENT), and 0;
// - a command line that cannot be used, or a /LOG file that cannot be
//   written: the problem and the usage the same way, logged where /LOG
//   points when it can be, and 2;
// - /ALLUSERS without administrator rights: nothing installed and no
//   elevation asked for; logged, said in a box only to the window's run
//   (neither /SILENT nor /VERYSILENT), and 5;
// - /VERYSILENT: the install with no window, its exit code;
// - otherwise the setup window (for an elevated restart, with the user's
//   steps handed back to the setup that started it), and the exit status it
//   gives. An unattended window that cannot be made installs without it; an
//   interactive one says why in a box, and 1.
// An unattended run tells its failed items and its end on the parent's
// console as well.
int RunSetup(const SetupStart& start, SystemServices& services, SetupPlatform& platform);

}  // namespace zipsetup
