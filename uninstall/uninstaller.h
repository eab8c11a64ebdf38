// uninstall.exe: removes an installation made by Setup.exe, as the
// "uninstall.bat" beside it describes it, without ever running that script.
//
// Command line (any letter case, "/" or "-"):
//   /VERYSILENT, /SILENT, /S  no question, no message: only the exit status
//   /SUPPRESSMSGBOXES, /NORESTART  accepted (deployment tools pass them)
//   /LOG=file             appends what happens to `file`
// The program adds two of its own: /ELEVATED for its restart with
// administrator rights after the question was answered, and /FINISH=path for
// the copy in the temporary folder that removes the uninstaller's file and
// its folder once the uninstaller has ended.
#pragma once

#include <string>
#include <vector>

#include "install/uninstall_run.h"
#include "system/services.h"
#include "ui/form.h"

namespace zipsetup {

// Exit statuses.
inline constexpr int kUninstallDone = 0;        // everything is gone
inline constexpr int kUninstallNoScript = 1;    // the script is missing or refused: nothing removed
inline constexpr int kUninstallUsage = 2;       // the command line cannot be used
inline constexpr int kUninstallDeclined = 3;    // the user answered No: nothing removed
inline constexpr int kUninstallNeedsAdmin = 5;  // administrator rights needed and missing
inline constexpr int kUninstallIncomplete = 6;  // something remains, listed in the script

struct UninstallerStart {
  std::string program_path;  // the uninstaller's own file
  std::vector<std::string> arguments;
};

struct UninstallerTiming {
  RemovalTiming removal;
  // How long the copy tries to remove the uninstaller's file once the
  // uninstaller has ended (a non-elevated starter of an elevated run may still
  // be ending).
  std::chrono::milliseconds finish_for{10000};
};

// The whole program: questions and messages through `toolkit`, the removal's
// own services through `removal`, the rest through `system` (one object may
// be both). Returns the exit status.
int RunUninstaller(const UninstallerStart& start, ui::Toolkit& toolkit, SystemServices& system,
                   RemovalServices& removal, const UninstallerTiming& timing = {});

}  // namespace zipsetup
