// The setup window: its state, its controls, and every handler of an
// installation, from finding the package to the uninstall entry. It works on
// the toolkit's control model and the SystemServices interface only, so the
// whole run can be driven natively through fakes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "install/install_run.h"
#include "install/publisher.h"
#include "install/run_report.h"
#include "install/setup_options.h"
#include "install/unattended_install.h"
#include "package/archive_reader.h"
#include "package/locator.h"
#include "package/manifest.h"
#include "system/install_journal.h"
#include "system/services.h"
#include "ui/controls.h"
#include "ui/form.h"

namespace zipsetup {

// How the program was started: its own file and what its command line asks.
struct ProgramStart {
  std::string path;
  SetupOptions options;  // the initial destination among them
  // In an elevated restart: the starter's side of the user's steps, which
  // must outlive the window. Null: this process does them.
  UserSteps* user_steps = nullptr;
};

class TfrmMain : public ui::Form, private UnattendedHost {
 public:
  // `has_persian_keyboard` is computed once at start-up, before the window
  // exists; it suppresses opening the manifest's web pages. `report`, when
  // given, hears what the window finds and does (the log of /LOG); it must
  // outlive the window. With /SILENT the window installs as soon as it is
  // shown, asks nothing, and ends the program with the run's exit code.
  TfrmMain(ui::Toolkit& toolkit, SystemServices& services, ProgramStart start,
           bool has_persian_keyboard, RunReport* report = nullptr);
  ~TfrmMain() override;

  // Lifecycle events of the form.
  void DoCreate() override {
    FormCreate();
    // An unattended run without its package ends before its window shows.
    if (Silent() && !FPackageLoaded) EndWithoutPackage();
  }
  void DoShow() override { FormShow(); }
  void DoCloseQuery(bool& can_close) override { FormCloseQuery(can_close); }
  void DoClose(ui::CloseAction& action) override { FormClose(action); }
  void DoDestroy() override { FormDestroy(); }
  void DoEndSession() override { FormEndSession(); }

  void FormCreate();
  void FormShow();
  void FormCloseQuery(bool& can_close);
  void FormClose(ui::CloseAction& action);
  void FormDestroy();
  // The session ends (logoff, shutdown) while the window is open: an install
  // under way is undone before the process goes.
  void FormEndSession();

  // Dragging the frameless window by its background.
  void FormMouseDown(ui::MouseButton button, int x, int y);
  void FormMouseMove(int x, int y);
  void FormMouseUp(ui::MouseButton button, int x, int y);

  // The two arrow buttons, the publisher link and their hover styles.
  void lblCloseClick();
  void lblCloseMouseEnter();
  void lblCloseMouseLeave();
  void lblInstallMouseEnter();
  void lblInstallMouseLeave();
  void lblSiteClick();
  void lblSiteMouseEnter();
  void lblSiteMouseLeave();
  // A release on `shape` (one of the button's two shapes) at x, y in its
  // client coordinates: clicks the button when it lies inside the shape's
  // box, edges included.
  void shpClose1MouseUp(const ui::Control& shape, ui::MouseButton button, int x, int y);
  void shpInstall1MouseUp(const ui::Control& shape, ui::MouseButton button, int x, int y);

  // The destination folder and the options around it.
  void FillDestinationList();
  void ShowRequiredSpace();
  void cmbFolderChange();
  void btnFolderClick();
  void chbPortableChange();
  void chbCleanChange();

  // The install run. The reader's abort error, raised after the user chose to
  // leave, ends the run quietly; every other error of the extraction passes
  // to the caller (the event loop shows its message).
  void lblInstallClick();
  void ExtractItemProgress(const ArchiveItem& item, int progress, bool& abort);
  void ExtractProgress(int progress, bool& abort);
  // How often, in milliseconds, the progress handlers let the toolkit handle
  // pending events (30; zero: at every event).
  void SetPumpIntervalForTesting(int64_t interval_ms) { FPumpInterval = interval_ms; }
  // The journal of the run the Install button started; null before.
  InstallJournal* JournalForTesting() { return FJournal.get(); }

  // Read-only views of the window's state, for the back end and tests.
  bool package_loaded() const { return FPackageLoaded; }
  bool installing() const { return FInstalling; }
  bool installed() const { return FInstalled; }
  bool aborting() const { return FAbort; }
  bool dragging() const { return FDragging; }
  const std::string& title() const { return FTitle; }
  const PackageLocation& package() const { return FPackage; }
  const std::string& exe32() const { return FExe32; }
  const std::string& exe64() const { return FExe64; }
  const std::string& exe_arm64() const { return FExeArm64; }
  const std::vector<std::string>& web_pages() const { return FWebPages; }
  const Publisher& publisher() const { return FPublisher; }
  int64_t required_size() const { return FRequiredSize; }
  const ArchiveReader* reader() const { return FUnZipper.get(); }

 private:
  void ApplyAdministratorColouring();
  // Undoes what the install run did so far: files it made go, files it
  // replaced come back, the folders it made go. A file the reader is still
  // writing is closed first; what cannot go yet is retried once the reader
  // has stopped.
  void UndoInstall();
  // Whether the clean install may empty `folder` (see MayCleanFolder).
  bool MayClean(const std::string& folder);
  void ReadManifest();
  void ApplyManifest(const Manifest& manifest);
  // The publisher link for FPublisher: "by <name>" (the kit's with its
  // registered mark), hidden without a name, a plain label without a web
  // address to open.
  void ShowPublisher();
  // The command line's options shown in the boxes (no question asked).
  void ApplyOptions();
  bool Silent() const { return FStart.options.mode == RunMode::kSilent; }
  void EndWithoutPackage();
  // The install run from the checked destination on (lblInstallClick).
  void Install();
  // At most once per pump interval: shows the latest item's name and lets
  // the toolkit handle pending events.
  void PumpWhenDue();
  // /SILENT: the whole run from FormShow, then the program ends.
  void InstallSilently();
  // What the package gives every request: title, texts, executables, pages.
  InstallRequest PackageRequest();
  // Whether no file that installing into `destination` would replace is held
  // by another program; while some are, the user is asked to close them
  // (Retry) or to install nothing (Cancel: false).
  bool FilesFree(const std::string& destination);
  void EnterInstallingState();

  // What the install run asks of the window.
  void ItemProgress(const ArchiveItem& item, int percent, bool& abort) override;
  void ArchiveProgress(int percent, bool& abort) override;
  bool Aborting() const override { return FAbort; }
  // The finished state, the failed items' message, and the options read now.
  void Extracted(const std::vector<FailedItem>& failed, AfterSteps& after) override;
  void RolledBack(const std::vector<FailedItem>& failed, RollbackReason reason) override;
  void Launched() override;
  void OpenAddress(const std::string& address) override;
  NativeWindow Owner() override;
  void Installing(const std::string& destination, InstallJournal& journal) override;
  UserSteps* HandedBack() override { return FStart.user_steps; }

  SystemServices& FServices;
  const ProgramStart FStart;
  const bool FHasPersianKeyboard;
  RunReport FNoReport;
  RunReport& FReport;  // the caller's, or FNoReport

 public:
  // The controls, in stacking order from the bottom.
  ui::Shape& Shape1;
  ui::Shape& shpInstall2;
  ui::ProgressBar& prbProgress;
  ui::Label& lblProgress;
  ui::Shape& shpInstall1;
  ui::Shape& shpClose1;
  ui::Shape& shpClose2;
  ui::Label& lblInstall;
  ui::Label& lblClose;
  ui::Label& lblTitle;
  ui::Label& lblVersion;
  ui::Button& btnFolder;
  ui::CheckBox& chbShortCut;
  ui::CheckBox& chbLaunch;
  ui::Label& lblFolder;
  ui::Label& lblSite;
  ui::Label& lblSpace;
  ui::Picture& imgOk;
  ui::ComboBox& cmbFolder;
  ui::CheckBox& chbPortable;
  ui::Picture& Image1;
  ui::CheckBox& chbVST;
  ui::Label& lblVST;
  ui::CheckBox& chbClean;

 private:
  std::unique_ptr<ArchiveReader> FUnZipper;
  bool FPackageLoaded = false;
  bool FInstalling = false;  // never reset: a second run never starts
  bool FInstalled = false;
  bool FAbort = false;  // also the abort answer of every progress event
  bool FDragging = false;
  int32_t FDragX = 0;
  int32_t FDragY = 0;
  std::string FTitle;
  PackageLocation FPackage;
  std::string FExe32;
  std::string FExe64;
  std::string FExeArm64;
  // True while the reader extracts: a close confirmed then runs nested inside
  // a progress event, while the reader still holds the file it writes.
  bool FExtracting = false;
  // What the install run did, so it can be undone or committed.
  std::unique_ptr<InstallJournal> FJournal;
  // The journal of a /SILENT run while it installs (the run owns it).
  InstallJournal* FSilentJournal = nullptr;
  // Why the package could not be loaded, for the log.
  std::string FLoadProblem;
  // The command line's options are being put into the boxes.
  bool FApplyingOptions = false;
  // The user chose to remove the half-installed destination.
  bool FUndoRequested = false;
  // The folders the shell names: never emptied by the clean install.
  std::vector<std::string> FShellFolders;
  int64_t FPumpInterval = 30;
  int64_t FLastPump = INT64_MIN / 2;
  // The progress label's next text, shown at the next pump.
  std::string FProgressText;
  std::vector<std::string> FWebPages;
  Publisher FPublisher = KitPublisher();
  int64_t FRequiredSize = 0;
};

}  // namespace zipsetup
