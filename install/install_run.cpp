#include "install/install_run.h"

#include <exception>
#include <utility>

#include "install/plugin_links.h"
#include "install/uninstall_support.h"
#include "package/masks.h"
#include "package/product_names.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

// What a drive that refused a file may still hold and count as full: the
// clusters and the records of the file system that the file would take,
// and the reserve that the free-space check keeps.
constexpr int64_t kFullDriveSlack = 4 << 20;

bool IsWebAddress(const std::string& address) {
  const std::string upper = AsciiUpper(address);
  return upper.starts_with("HTTP://") || upper.starts_with("HTTPS://");
}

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
                    SystemServices& services, InstallHost& host, InstallResult& result) {
  const AfterSteps& after = request.after;
  const std::string executable =
      ExecutablePath(request.destination, request.exe32, request.exe64, services.IsWindows64());
  DirectUserSteps direct(services, [&host](const std::string& page) { host.OpenAddress(page); });
  UserSteps& user = host.HandedBack() ? *host.HandedBack() : direct;
  // A package that names no executable has nothing to link or start.
  if (after.shortcut && !executable.empty()) {
    result.shortcut_path =
        user.CreateDesktopShortcut(executable, request.title, services.IsAdministrator());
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
                             request.version_text, executable, InstalledBytes(reader, request)},
                            ItemsOf(reader), services, services);
      result.uninstall_support_written = true;
    } catch (const std::exception& error) {
      // The application is installed; a missing uninstall entry is not worth
      // a message, only a line in an unattended run's log.
      result.uninstall_support_error = error.what();
    }
  }
}

// Why the items in `failed` did not install. A full drive is told from
// any other write failure by the room left on it, measured before the
// undo gives the space back.
RollbackReason ReasonOf(const std::vector<FailedItem>& failed, const ArchiveReader& reader,
                        const std::string& destination, SystemServices& services) {
  for (const FailedItem& item : failed) {
    if (item.reason != ItemFailure::kCannotWrite) return RollbackReason::kDamagedPackage;
  }
  const std::optional<int64_t> free_space = services.FreeDiskSpace(destination);
  if (!free_space) return RollbackReason::kCannotWrite;
  for (const FailedItem& item : failed) {
    const std::optional<int> index = reader.IndexOfItem(item.stored_name);
    const int64_t size = index ? reader.ItemAt(*index).UnpackedSize() : 0;
    if (*free_space <= size + kFullDriveSlack) return RollbackReason::kDiskFull;
  }
  return RollbackReason::kCannotWrite;
}

}  // namespace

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
  // What the clean install clears is only kept aside until the run completes.
  if (request.clean) journal.KeepAsideContents();

  reader.SetBaseDirectory(request.destination);
  const size_t failed_before = reader.FailedItems().size();
  result.aborted = !Unpack(request, reader, journal, host);
  if (result.aborted) return result;  // the caller undoes what the journal holds, if asked to
  const std::vector<FailedItem>& failed = reader.FailedItems();
  result.failed.assign(failed.begin() + static_cast<std::ptrdiff_t>(failed_before), failed.end());
  if (!result.failed.empty()) {
    // Half a new version beside half the old one runs as neither.
    result.rolled_back = ReasonOf(result.failed, reader, request.destination, services);
    journal.Undo();
    host.RolledBack(result.failed, result.rolled_back);
    return result;
  }
  // Complete: the copies of what the run replaced are no longer needed.
  journal.Commit();
  host.Extracted(result.failed, request.after);

  TakeAfterSteps(request, reader, services, host, result);
  return result;
}

}  // namespace zipsetup
