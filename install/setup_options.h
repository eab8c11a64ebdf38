// The setup program's command line: the switches of an unattended install
// (command_line.h says how switches are written) and the initial destination
// of the window.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "install/install_scope.h"

namespace zipsetup {

enum class RunMode {
  kInteractive,  // the window, waiting for the user
  kSilent,       // /SILENT: the window shows the progress; nothing is asked
  kVerySilent,   // /VERYSILENT: no window and no message at all
};

struct SetupOptions {
  RunMode mode = RunMode::kInteractive;
  // /DIR, else the first argument that is no switch (the elevated restart
  // passes the destination so); nothing: the default destination. The title
  // is appended as to a folder typed into the window.
  std::optional<std::string> destination;
  bool portable = false;                         // /PORTABLE
  bool clean = false;                            // /CLEAN (only where the window offers the box)
  bool no_shortcut = false;                      // /NOSHORTCUT
  bool no_plugin_links = false;                  // /NOPLUGINLINKS
  bool launch = false;                           // /LAUNCH: the application and its web pages
  std::optional<std::string> log_file;           // /LOG
  bool help = false;                             // /HELP or /?
  bool no_cancel = false;                        // /NOCANCEL: the /SILENT window ignores Close
  InstallScope scope = InstallScope::kByRights;  // /ALLUSERS, /CURRENTUSER
  // The elevated restart's channel to the setup that started it (the value
  // of kHandBackSwitch); that setup does the user's steps.
  std::optional<std::string> hand_back;

  bool unattended() const { return mode != RunMode::kInteractive; }
};

// Reads the setup's arguments (without the program's own path). /S is
// /VERYSILENT; /SP-, /SUPPRESSMSGBOXES and /NORESTART, which deployment tools
// pass, are accepted and change nothing (the setup never restarts Windows and
// shows no message when silent). Throws UsageError (command_line.h) for an
// unknown switch, a switch given twice, a missing value, /SILENT with
// /VERYSILENT or /S, or /ALLUSERS with /CURRENTUSER.
SetupOptions ParseSetupOptions(const std::vector<std::string>& arguments);

// The usage text: the switches and the exit codes, lines separated by "\r\n".
std::string SetupUsage();

// What a command line that ParseSetupOptions refused still says: the /LOG
// file (the first one with a value) and whether /VERYSILENT (or /S) is among
// its arguments. So a wrong command line is logged where the caller looks, and
// never waits for a click when no window was wanted.
struct RefusedCommandLine {
  std::optional<std::string> log_file;
  bool very_silent = false;
};
RefusedCommandLine ReadRefusedCommandLine(const std::vector<std::string>& arguments);

}  // namespace zipsetup
