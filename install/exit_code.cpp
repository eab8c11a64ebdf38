#include "install/exit_code.h"

namespace zipsetup {

const char* ExitCodeMeaning(ExitCode code) {
  switch (code) {
    case ExitCode::kInstalled:
      return "installed";
    case ExitCode::kPackageDamaged:
      return "the package is missing or damaged";
    case ExitCode::kUsageError:
      return "usage error";
    case ExitCode::kDestinationRefused:
      return "the destination is not valid or is refused";
    case ExitCode::kNotEnoughSpace:
      return "not enough free space";
    case ExitCode::kNeedsAdministrator:
      return "administrator rights needed";
    case ExitCode::kFilesInUse:
      return "files in use";
    case ExitCode::kCancelled:
      return "cancelled";
  }
  return "unknown";
}

}  // namespace zipsetup
