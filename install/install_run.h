// The install run without a window: extraction into the destination through
// the install journal, then the after-steps in their fixed order (desktop
// shortcut, plug-in links, launch, web pages, uninstall support). The setup
// window and the unattended mode drive it through InstallHost; the questions,
// messages and control states stay with them.
#pragma once

#include <string>
#include <vector>

#include "install/install_scope.h"
#include "install/publisher.h"
#include "package/archive_reader.h"
#include "system/install_journal.h"
#include "system/services.h"
#include "system/user_steps.h"

namespace zipsetup {

// What happens after a completed extraction.
struct AfterSteps {
  bool shortcut = false;           // a desktop shortcut to the executable
  bool plugin_links = false;       // links in the common VST plug-in folders
  bool launch = false;             // start the executable
  bool web_pages = false;          // open the manifest's web pages
  bool uninstall_support = false;  // "uninstall.bat" and the uninstall entry
};

struct InstallRequest {
  std::string destination;  // checked and created (CheckDestination)
  bool clean = false;       // keep the destination's content aside first (MayCleanFolder holds)
  std::string exclude;      // masks not to extract (ExcludeMasks)
  AfterSteps after;
  std::string title;         // the manifest's title: shortcut and plug-in link name
  std::string display_name;  // the title as shown, for the uninstall entry
  std::string version_text;  // the version as shown ("v1.2 ")
  std::string exe32;         // the executables, relative to the destination
  std::string exe64;
  std::vector<std::string> web_pages;
  Publisher publisher = KitPublisher();  // for the uninstall entry
  // The entry's root and the shortcut's desktop (the destination is chosen
  // before the run).
  InstallScope scope = InstallScope::kByRights;
};

// The masks not to extract: the top-level manifest is never installed, and a
// portable install has no top-level uninstaller. Files of those names in
// subfolders belong to the application and install.
std::string ExcludeMasks(bool portable);

// Why a run whose items did not all install was rolled back.
enum class RollbackReason {
  kNone,            // every item installed
  kDamagedPackage,  // an item's data, name or method cannot be installed from this package
  kDiskFull,        // the destination's drive ran out of space
  kCannotWrite,     // a file could not be written (in use, denied)
};

// Why a run whose items `failed` was rolled back: a damaged item (any failure
// but a write) before a full drive (a write that failed as kDiskFull) before
// any other write failure; kNone for no failed item.
RollbackReason RollbackReasonOf(const std::vector<FailedItem>& failed);

// The reason in a few words ("the package is damaged").
const char* RollbackReasonText(RollbackReason reason);

struct InstallResult {
  bool aborted = false;            // the host answered abort; nothing after extraction ran
  std::vector<FailedItem> failed;  // items that could not be installed, in order
  // With failed items the whole run is undone: nothing was changed.
  RollbackReason rolled_back = RollbackReason::kNone;
  std::string shortcut_path;  // the desktop shortcut made, or empty
  // What the other after-steps did, for the log of an unattended run.
  bool plugin_links_started = false;      // the command that makes the links was started
  bool launched = false;                  // the executable was started
  std::vector<std::string> opened_pages;  // the web pages handed to the system
  // Copies of replaced files that are in use and could not be deleted: the
  // journal keeps them for the next run or the uninstaller.
  std::vector<std::string> left_aside;
  bool left_aside_at_restart = false;  // each is also to be deleted at the next restart
  bool uninstall_support_written = false;
  std::string uninstall_support_error;  // why it could not be written, when it was asked for
};

// For the log, when `result` left copies in use: which, and that the next
// run or the uninstaller deletes them (and the restart, when arranged);
// empty otherwise.
std::string LeftAsideText(const InstallResult& result);

// What the run asks of the one who drives it.
class InstallHost {
 public:
  virtual ~InstallHost() = default;
  // Progress while extracting; `abort` (false on entry) stops the run.
  virtual void ItemProgress(const ArchiveItem& item, int percent, bool& abort) = 0;
  virtual void ArchiveProgress(int percent, bool& abort) = 0;
  // Whether the host has asked to stop (checked once the extraction returns).
  virtual bool Aborting() const = 0;
  // The extraction completed; `failed` are the items that could not be
  // installed. Options that stayed open meanwhile may change `after` now.
  virtual void Extracted(const std::vector<FailedItem>& failed, AfterSteps& after) = 0;
  // Some items could not be installed, so the run was undone instead of
  // finishing: `failed` says which, `reason` why. No after-step runs.
  virtual void RolledBack(const std::vector<FailedItem>& failed, RollbackReason reason) = 0;
  // The application was started (the window closes then).
  virtual void Launched() {}
  // Opens a web address with the system's handler; may throw (the page is skipped).
  virtual void OpenAddress(const std::string& address) = 0;
  // The owner of an elevation prompt.
  virtual NativeWindow Owner() { return 0; }
  // Who makes the shortcut, starts the application and opens the pages when
  // not this process: the setup that started this elevated restart. Null:
  // this process does them.
  virtual UserSteps* HandedBack() { return nullptr; }
};

// The executable of this Windows' width below the destination, else the other
// one (a package that names only one of them), with "/" read as "\". Empty
// when neither is named.
std::string ExecutablePath(const std::string& destination, const std::string& exe32,
                           const std::string& exe64, bool windows64);

// Runs the install: the clean step, the extraction below `request.destination`
// through `journal` (which the caller keeps, to undo the run when asked),
// then, unless aborted, Commit and the after-steps. An item that cannot be
// installed undoes the whole run (host.RolledBack): a run installs every
// item or changes nothing; so does a journal that cannot record the run's
// end (it is reported as a failed item of its own name). After-steps report
// nothing and never stop the run. Throws what the extraction throws besides
// its abort (ArchiveError kIoError: a folder cannot be made).
InstallResult RunInstall(InstallRequest request, ArchiveReader& reader, InstallJournal& journal,
                         SystemServices& services, InstallHost& host);

}  // namespace zipsetup
