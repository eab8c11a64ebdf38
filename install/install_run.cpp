#include "install/install_run.h"

#include <exception>
#include <utility>

#include "install/earlier_install.h"
#include "install/plugin_links.h"
#include "install/uninstall_script_reader.h"
#include "install/uninstall_support.h"
#include "package/masks.h"
#include "package/product_names.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

std::vector<PackageItem> ItemsOf(const ArchiveReader& reader) {
  std::vector<PackageItem> items;
  for (int i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.ItemAt(i);
    items.push_back({item.StoredName(), item.IsFolder()});
  }
  return items;
}

// What the run put into the destination: the files it did not leave out.
int64_t InstalledBytes(const ArchiveReader& reader, const InstallRequest& request) {
  int64_t bytes = 0;
  for (int i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.ItemAt(i);
    if (item.IsFolder() || MatchesMaskList(request.exclude, item.StoredName(), false)) continue;
    bytes += item.UnpackedSize();
  }
  return bytes;
}

// The reader reports to the host for as long as the extraction runs.
class ProgressForwarding {
 public:
  ProgressForwarding(ArchiveReader& reader, InstallHost& host) : reader_(reader) {
    reader_.SetOnArchiveItemProgress([&host](const ArchiveItem& item, int percent, bool& abort) {
      host.ItemProgress(item, percent, abort);
    });
    reader_.SetOnArchiveProgress(
        [&host](int percent, bool& abort) { host.ArchiveProgress(percent, abort); });
  }
  ~ProgressForwarding() {
    reader_.SetOnArchiveItemProgress(nullptr);
    reader_.SetOnArchiveProgress(nullptr);
  }
  ProgressForwarding(const ProgressForwarding&) = delete;
  ProgressForwarding& operator=(const ProgressForwarding&) = delete;

 private:
  ArchiveReader& reader_;
};

// Unpacks the package into the destination; false when the host stopped it.
bool Unpack(const InstallRequest& request, ArchiveReader& reader, InstallJournal& journal,
            InstallHost& host) {
  try {
    const ProgressForwarding forwarding(reader, host);
    reader.UnpackMatching("*.*", request.exclude, journal);
  } catch (const ArchiveError& error) {
    if (error.kind() != ArchiveError::Kind::kAborted) throw;
    return false;
  }
  return !host.Aborting();
}

// The steps after the extraction that `request.after` asks for (as the host
// left them), each noted in `result`.
void TakeAfterSteps(const InstallRequest& request, const ArchiveReader& reader,
                    const std::string& entry_key, SystemServices& services, InstallHost& host,
                    InstallResult& result) {
  const AfterSteps& after = request.after;
  const std::string executable =
      ExecutablePath(request.destination, request.exe32, request.exe64, services.IsWindows64());
  DirectUserSteps direct(services, [&host](const std::string& page) { host.OpenAddress(page); });
  UserSteps& user = host.HandedBack() ? *host.HandedBack() : direct;
  // A package that names no executable has nothing to link or start.
  if (after.shortcut && !executable.empty()) {
    const bool run_as_admin = services.IsAdministrator();
    // The desktop all users share is the machine's, written with the rights
    // of this run; only the user's own desktop is theirs to write.
    result.shortcut_path =
        request.scope == InstallScope::kAllUsers
            ? services.CreateDesktopShortcut(executable, request.title, run_as_admin,
                                             Desktop::kCommon)
            : user.CreateDesktopShortcut(executable, request.title, run_as_admin);
  }
  if (after.plugin_links) {
    result.plugin_links_started =
        LinkPluginFolders(services, host.Owner(), request.destination, request.title);
  }
  if (after.launch) {
    result.launched = !executable.empty() && user.Launch(executable);
    host.Launched();
  }
  if (after.web_pages) {
    for (const std::string& page : request.web_pages) {
      // The manifest is the publisher's, but only web addresses go to the shell.
      // One page that fails to open does not keep the others closed.
      if (IsWebAddress(page) && user.OpenAddress(page)) result.opened_pages.push_back(page);
    }
  }
  if (after.uninstall_support) {
    try {
      WriteUninstallSupport({request.destination, result.shortcut_path, request.display_name,
                             request.version_text, executable, InstalledBytes(reader, request),
                             entry_key, request.publisher, request.scope},
                            ItemsOf(reader), services, services);
      result.uninstall_support_written = true;
    } catch (const std::exception& error) {
      // The application is installed; a missing uninstall entry is not worth
      // a message, only a line in an unattended run's log.
      result.uninstall_support_error = error.what();
    }
  }
}

// The entry of the earlier install `script` into the destination, to be
// rewritten by this run; empty for none.
std::string EntryToReuse(const InstallRequest& request, const UninstallScript& script,
                         SystemServices& services) {
  if (!request.after.uninstall_support) return {};
  try {
    // The root the entry is written under (WriteUninstallSupport).
    const RegistryRoot root = EntryRoot(request.scope, services);
    return EarlierEntryKey(script, request.destination, root, services).value_or("");
  } catch (const std::exception&) {
    return {};  // the rights cannot be told: the uninstall support fails alike later
  }
}

// Whether this process is an administrator; one that cannot be told is not.
bool IsAdministratorOrNot(SystemFacts& facts) {
  try {
    return facts.IsAdministrator();
  } catch (const std::exception&) {
    return false;
  }
}

// The items of the package that the run installs.
std::vector<PackageItem> InstalledItems(const ArchiveReader& reader, const std::string& exclude) {
  std::vector<PackageItem> items;
  for (const PackageItem& item : ItemsOf(reader)) {
    if (!MatchesMaskList(exclude, item.stored_name, item.is_folder)) items.push_back(item);
  }
  return items;
}

// Takes away, through the journal, what the earlier install listed and this
// one does not ship. What cannot be taken is a failed item.
void DropEarlierItems(const UninstallScript& script, const std::vector<PackageItem>& items,
                      InstallJournal& journal, std::vector<FailedItem>& failed) {
  for (const ScriptLine& line : DroppedItems(script, items)) {
    try {
      journal.Drop(line.components);
    } catch (const FileError& error) {
      failed.push_back({line.path, ItemFailure::kCannotWrite, error.what(), error.kind()});
    }
  }
}

}  // namespace

RollbackReason RollbackReasonOf(const std::vector<FailedItem>& failed) {
  RollbackReason reason = failed.empty() ? RollbackReason::kNone : RollbackReason::kCannotWrite;
  for (const FailedItem& item : failed) {
    // The package's fault outweighs the machine's: a rerun would fail again.
    if (item.reason != ItemFailure::kCannotWrite) return RollbackReason::kDamagedPackage;
    if (item.fault == FileFault::kDiskFull) reason = RollbackReason::kDiskFull;
  }
  return reason;
}

std::string LeftAsideText(const InstallResult& result) {
  if (result.left_aside.empty()) return {};
  std::string text =
      "Copies of replaced files are in use and stay until the next run or the "
      "uninstaller deletes them";
  if (result.left_aside_at_restart) text += " (and the next restart)";
  text += ":";
  for (const std::string& path : result.left_aside) text += " \"" + path + "\"";
  return text;
}

const char* RollbackReasonText(RollbackReason reason) {
  switch (reason) {
    case RollbackReason::kNone:
      return "every item installed";
    case RollbackReason::kDamagedPackage:
      return "the package is damaged";
    case RollbackReason::kDiskFull:
      return "the destination's drive is full";
    case RollbackReason::kCannotWrite:
      return "files cannot be written; they may be in use";
  }
  return "unknown";
}

std::string ExcludeMasks(bool portable) {
  // Anchored: an application's own docs\Info.txt or tools\uninstall.exe installs.
  std::string masks = std::string("\\") + kManifestName;
  if (portable) masks = masks + ";\\" + kUninstallerName;
  return masks;
}

std::string ExecutablePath(const std::string& destination, const std::string& exe32,
                           const std::string& exe64, bool windows64) {
  const std::string& own = windows64 ? exe64 : exe32;
  const std::string& other = windows64 ? exe32 : exe64;
  // A package of a 32-bit application names Win32 alone: 64-bit Windows runs it.
  const std::string& exe = own.empty() ? other : own;
  if (exe.empty()) return std::string();
  // "x64/app.exe" is read as Windows writes it, for the shortcut and the entry.
  return JoinPath(destination, ReplaceAllText(exe, "/", "\\", true));
}

InstallResult RunInstall(InstallRequest request, ArchiveReader& reader, InstallJournal& journal,
                         SystemServices& services, InstallHost& host) {
  InstallResult result;
  // Read before the run replaces it (or, for a clean install, keeps it aside).
  const std::optional<UninstallScript> earlier = EarlierScript(request.destination, services);
  const std::string entry_key = earlier ? EntryToReuse(request, *earlier, services) : "";
  // What the clean install clears is only kept aside until the run completes.
  if (request.clean) journal.KeepAsideContents();

  reader.SetBaseDirectory(request.destination);
  const size_t failed_before = reader.FailedItems().size();
  result.aborted = !Unpack(request, reader, journal, host);
  if (result.aborted) return result;  // the caller undoes what the journal holds, if asked to
  const std::vector<FailedItem>& failed = reader.FailedItems();
  result.failed.assign(failed.begin() + static_cast<std::ptrdiff_t>(failed_before), failed.end());
  // What the new version no longer ships goes with the run, and comes back with its undo.
  if (earlier && result.failed.empty()) {
    DropEarlierItems(*earlier, InstalledItems(reader, request.exclude), journal, result.failed);
  }
  if (!result.failed.empty()) {
    // Half a new version beside half the old one runs as neither.
    result.rolled_back = RollbackReasonOf(result.failed);
    journal.Undo();
    host.RolledBack(result.failed, result.rolled_back);
    return result;
  }
  // Complete: the copies of what the run replaced are no longer needed.
  try {
    result.left_aside = journal.Commit();
  } catch (const FileError& error) {
    // The journal could not record the end of the run, so the run cannot
    // count as done: a crash now would roll it back anyway. Undone at once,
    // the journal named as the file that could not be written.
    result.failed.push_back(
        {kJournalFileName, ItemFailure::kCannotWrite, error.what(), error.kind()});
    result.rolled_back = RollbackReasonOf(result.failed);
    journal.Undo();
    host.RolledBack(result.failed, result.rolled_back);
    return result;
  }
  if (!result.left_aside.empty() && IsAdministratorOrNot(services)) {
    // Where the system allows it, the restart takes them even if no run comes.
    result.left_aside_at_restart = true;
    for (const std::string& path : result.left_aside) {
      result.left_aside_at_restart = services.DeleteAtRestart(path) && result.left_aside_at_restart;
    }
  }
  host.Extracted(result.failed, request.after);

  TakeAfterSteps(request, reader, entry_key, services, host, result);
  return result;
}

}  // namespace zipsetup
