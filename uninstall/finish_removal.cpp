#include "uninstall/finish_removal.h"

#include <thread>

#include "install/interrupted_run.h"
#include "package/product_names.h"
#include "system/folder.h"
#include "system/path.h"
#include "uninstall/uninstaller.h"

namespace zipsetup {

namespace {

constexpr auto kRetryEvery = std::chrono::milliseconds(250);

// Runs `remove` until it ends otherwise than "in use", or `retry_for` has
// passed. How the last try ended.
template <typename Remove>
Removal WhileInUse(Remove remove, std::chrono::milliseconds retry_for) {
  const auto deadline = std::chrono::steady_clock::now() + retry_for;
  for (;;) {
    const Removal removal = remove();
    if (removal != Removal::kInUse || std::chrono::steady_clock::now() >= deadline) return removal;
    std::this_thread::sleep_for(kRetryEvery);
  }
}

// Removes the uninstaller's folder once its file has gone. One that holds
// what was not installed stays, and the removal is done all the same.
int RemoveUninstallerFolder(const std::string& folder_path, RemovalServices& services, RunLog& log,
                            std::chrono::milliseconds retry_for) {
  Folder parent;
  try {
    parent = Folder::Open(ParentFolder(folder_path));
  } catch (const FileError&) {
    return kUninstallDone;
  }
  const std::string folder_name(LastComponent(folder_path));
  const Removal removal =
      WhileInUse([&] { return parent.RemoveEmptyFolder(folder_name); }, retry_for);
  switch (removal) {
    case Removal::kRemoved:
      log.Line("removed " + folder_path);
      return kUninstallDone;
    case Removal::kMissing:
      return kUninstallDone;
    case Removal::kNotEmpty:
      log.Line("kept " + folder_path + ": it holds what was not installed");
      return kUninstallDone;
    default:
      break;
  }
  const bool later = services.DeleteAtRestart(folder_path);
  log.Line("could not remove " + folder_path + (later ? ": it goes at the next restart" : ""));
  return kUninstallIncomplete;
}

}  // namespace

int FinishRemoval(const std::string& uninstaller_path, RemovalServices& services, RunLog& log,
                  std::chrono::milliseconds retry_for) {
  // The starter's handle comes with the copy: only a copy made by the
  // uninstaller goes on.
  if (!services.WaitForStarter(-1)) {
    log.Line("the removal of " + uninstaller_path + " is left to the copy the uninstaller starts");
    return kUninstallUsage;
  }
  const std::string folder_path = ParentFolder(uninstaller_path);
  const std::string name(LastComponent(uninstaller_path));
  if (folder_path.empty() || !IsSafeComponent(name)) return kUninstallUsage;
  // The uninstaller that started this copy may have been the file of a
  // stopped run, moved aside while it ran: now that it has ended, its copy
  // goes, and the journal that kept it with it.
  const InterruptedRun earlier = SettleInterruptedRun(folder_path);
  if (const std::string text = InterruptedRunText(earlier); !text.empty()) log.Line(text);
  Folder folder;
  try {
    folder = Folder::Open(folder_path);
  } catch (const FileError&) {
    return kUninstallDone;  // already gone
  }
  if (folder.KindOf(kUninstallScriptName) != EntryKind::kMissing) {
    log.Line("the uninstall script is still there: the uninstaller stays for the next run");
    return kUninstallDone;
  }
  if (folder.KindOf(name) == EntryKind::kFile) {
    const Removal removal = WhileInUse([&] { return folder.RemoveFile(name); }, retry_for);
    if (removal != Removal::kRemoved && removal != Removal::kMissing) {
      const bool later =
          services.DeleteAtRestart(uninstaller_path) && services.DeleteAtRestart(folder_path);
      log.Line("could not remove " + uninstaller_path +
               (later ? ": it goes at the next restart" : ""));
      return kUninstallIncomplete;
    }
    log.Line("removed " + uninstaller_path);
  }
  folder.Close();  // a folder held open cannot be removed
  return RemoveUninstallerFolder(folder_path, services, log, retry_for);
}

}  // namespace zipsetup
