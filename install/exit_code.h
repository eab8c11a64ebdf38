// The setup program's exit codes. Administrators and deployment tools key on
// them (the README lists them): a number, once given, keeps its meaning.
#pragma once

namespace zipsetup {

enum class ExitCode : int {
  kInstalled = 0,           // also every interactive run, whatever happened in it
  kPackageDamaged = 1,      // the package is missing or damaged
  kUsageError = 2,          // the command line cannot be used
  kDestinationRefused = 3,  // the destination is not valid or cannot be made
  kNotEnoughSpace = 4,      // the destination's drive has too little free space
  kNeedsAdministrator = 5,  // the run needs rights that the process does not have
  kFilesInUse = 6,          // files could not be written (in use); nothing was changed
  kCancelled = 7,           // the window of an unattended run was closed
};

// What the code means, in a few words ("installed", "usage error").
const char* ExitCodeMeaning(ExitCode code);

inline int ExitStatus(ExitCode code) { return static_cast<int>(code); }

}  // namespace zipsetup
