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
    // Copies that cannot be deleted yet (in use) do not keep a new run out:
    // the journal keeps them, and the next run takes them over.
    if (run.completed) {
      run.left = journal->Commit();
    } else {
      run.settled = journal->Undo();
      run.left = journal->left();
    }
  } catch (const FileError& error) {
    run.settled = false;
    run.error = error.what();
  }
  return run;
}

std::string LeftCopiesText(const std::vector<std::string>& left) {
  if (left.empty()) return {};
  std::string text = "; copies that are in use stay until the next run or the uninstaller:";
  for (const std::string& path : left) text += " \"" + path + "\"";
  return text;
}

std::string InterruptedRunText(const InterruptedRun& run) {
  if (!run.found && run.error.empty()) return {};
  if (!run.error.empty()) {
    return "The journal of an earlier run cannot be settled: " + run.error;
  }
  std::string text;
  if (run.completed) {
    text = "An earlier run had completed; its copies of the replaced files were deleted";
  } else {
    text = run.settled ? "An earlier run was interrupted; it was rolled back"
                       : "An earlier run was interrupted; it could not be rolled back completely";
  }
  return text + LeftCopiesText(run.left);
}

std::string UnsettledRunMessage(const std::string& destination) {
  return "An earlier installation into \"" + destination +
         "\" stopped before it ended, and what it changed cannot be undone yet.\r\r"
         "Close the programs that use files in this folder, then try again.";
}

}  // namespace zipsetup
