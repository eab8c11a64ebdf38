#include "install/interrupted_run.h"

#include <memory>

#include "system/file.h"
#include "system/install_journal.h"

namespace zipsetup {

InterruptedRun SettleInterruptedRun(const std::string& destination) {
  InterruptedRun run;
  if (!DirectoryExists(destination)) return run;
  try {
    const std::unique_ptr<InstallJournal> journal = InstallJournal::Reopen(destination);
    if (!journal) return run;
    run.found = true;
    run.completed = journal->committed();
    if (run.completed) {
      run.left = journal->Commit();
      run.settled = run.left.empty();
    } else {
      run.settled = journal->Undo();
    }
  } catch (const FileError& error) {
    run.settled = false;
    run.error = error.what();
  }
  return run;
}

std::string InterruptedRunText(const InterruptedRun& run) {
  if (!run.found && run.error.empty()) return {};
  if (!run.error.empty()) {
    return "The journal of an earlier run cannot be settled: " + run.error;
  }
  if (run.completed) {
    std::string text = "An earlier run had completed; its copies of the replaced files";
    if (run.settled) return text + " were deleted";
    text += " cannot all be deleted yet:";
    for (const std::string& path : run.left) text += " \"" + path + "\"";
    return text;
  }
  return run.settled ? "An earlier run was interrupted; it was rolled back"
                     : "An earlier run was interrupted; it could not be rolled back completely";
}

std::string UnsettledRunMessage(const std::string& destination) {
  return "An earlier installation into \"" + destination +
         "\" stopped before it ended, and what it changed cannot be undone yet.\r\r"
         "Close the programs that use files in this folder, then try again.";
}

}  // namespace zipsetup
