// The Install button: the destination is checked (or an elevated restart is
// offered), the window enters its installing state, and the install run
// (install/install_run.h) extracts the package and performs the after-steps,
// asking the window for progress, the abort answer and the finished state.
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "app/frm_main.h"
#include "install/destination.h"
#include "install/files_in_use.h"
#include "install/interrupted_run.h"
#include "system/os_basics.h"
#include "system/scope_exit.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr char kInvalidDestination[] = "The destination folder you selected is invalid!";
constexpr char kOfferElevation[] =
    "The destination folder is not accessible.\r"
    "You may need to run the \"Setup.exe\" as Administrator.\r"
    "\r"
    "Do you want to do it now?";
constexpr char kSomeFilesFailed[] = "Some files could not be installed:";
constexpr char kNothingChanged[] = "Nothing was changed.";
constexpr size_t kFailedNamesShown = 10;
constexpr char kFilesInUse[] = "These files are in use by another program:";
constexpr char kCloseAndRetry[] =
    "Close the program that uses them, then choose Retry.\r\n"
    "Cancel installs nothing.";

// How long the removal of a half-installed folder waits between its two
// passes, in units of 1/100000 day (2.592 s).
constexpr double kRemovalPauseUnits = 3;

// Milliseconds in `units` of 1/100000 day (one unit = 0.864 s), rounded up so
// that the pause is never shorter than the units say.
int64_t DayUnitsToMilliseconds(double units) {
  return static_cast<int64_t>(std::ceil(units * 864.0));
}

std::string FailedItemsText(const std::vector<FailedItem>& failed) {
  std::string text = kSomeFilesFailed;
  for (size_t i = 0; i < failed.size() && i < kFailedNamesShown; ++i) {
    text += "\r\n" + failed[i].stored_name;
  }
  if (failed.size() > kFailedNamesShown) {
    text += "\r\nand " + std::to_string(failed.size() - kFailedNamesShown) + " more";
  }
  return text;
}

}  // namespace

void TfrmMain::lblInstallClick() {
  // An unloaded window is closed by FormShow; nothing to install.
  if (!FUnZipper) return;
  try {
    Install();
  } catch (const ArchiveError& error) {
    // The user confirmed leaving and the window is already closing: the
    // reader stopping at the next progress event is the expected end.
    if (error.kind() != ArchiveError::Kind::kAborted) throw;
  }
  // The reader has closed its last file: what the close could not undo
  // while it wrote goes now.
  if (FUndoRequested && FJournal) FJournal->Undo();
}

void TfrmMain::Install() {
  // The folder is made here, before the guard: a repeated click makes it
  // again if it vanished.
  DestinationCheck check = CheckDestination(cmbFolder.text(), FTitle, FServices.IsAdministrator());
  if (check.destination != cmbFolder.text()) cmbFolder.SetText(check.destination);
  FReport.Step("Destination: " + check.destination);
  if (check.verdict == DestinationVerdict::kInvalid) {
    toolkit().ShowMessage(ui::MessageKind::kError, kInvalidDestination, ui::MessageButtons::kOk);
    return;
  }
  if (check.verdict == DestinationVerdict::kOfferElevation) {
    if (toolkit().ShowMessage(ui::MessageKind::kWarning, kOfferElevation,
                              ui::MessageButtons::kYesCancel) != ui::MessageResult::kYes) {
      return;
    }
    // The restarted run installs; what belongs to the user (the shortcut,
    // the launch, the web pages) it hands back here, once this window is gone.
    // It installs for whom this run was asked to.
    std::string parameters = QuoteCommandLineArgument(cmbFolder.text());
    if (FStart.options.scope == InstallScope::kAllUsers) parameters += " /ALLUSERS";
    if (FStart.options.scope == InstallScope::kCurrentUser) parameters += " /CURRENTUSER";
    if (FServices.StartElevatedRestart(toolkit().WindowOf(*this), FStart.path, parameters)) {
      toolkit().Terminate(0);
    }
    return;
  }

  if (FInstalling) return;
  // What an interrupted earlier run left here is settled before anything
  // else happens in the folder.
  const InterruptedRun earlier = SettleInterruptedRun(check.destination);
  if (const std::string text = InterruptedRunText(earlier); !text.empty()) FReport.Step(text);
  if (!earlier.settled) {
    toolkit().ShowMessage(ui::MessageKind::kError, UnsettledRunMessage(check.destination),
                          ui::MessageButtons::kOk);
    return;
  }
  if (!FilesFree(check.destination)) return;
  FInstalling = true;
  FInstalled = false;
  EnterInstallingState();
  // Logging off in the middle would leave half an application behind.
  toolkit().BlockSessionEnd(*this, "Installing " + FTitle);
  const ScopeExit unblock([this] { toolkit().BlockSessionEnd(*this, ""); });

  FJournal = std::make_unique<InstallJournal>(check.destination, std::move(check.created),
                                              JournalDurability::kFile);
  InstallRequest request = PackageRequest();
  request.destination = check.destination;
  // The box is read now, and only for a folder it may empty.
  request.clean = chbClean.visible() && chbClean.checked() && MayClean(check.destination);
  request.exclude = ExcludeMasks(chbPortable.checked());
  request.after.web_pages = !FHasPersianKeyboard;
  request.after.uninstall_support = !chbPortable.checked();
  FExtracting = true;
  const ScopeExit extracted([this] { FExtracting = false; });
  const InstallResult result =
      zipsetup::RunInstall(std::move(request), *FUnZipper, *FJournal, FServices, *this);
  if (const std::string text = LeftAsideText(result); !text.empty()) FReport.Step(text);
}

bool TfrmMain::FilesFree(const std::string& destination) {
  // A held file found half-way would stop the run there: the user closes
  // the program first, or nothing is written.
  const std::vector<std::string> files =
      FilesToReplace(destination, *FUnZipper, ExcludeMasks(chbPortable.checked()), FServices);
  if (files.empty()) return true;
  for (;;) {
    const std::vector<std::string> lines = HeldFileLines(FServices.HeldFiles(files));
    if (lines.empty()) return true;
    std::string text = kFilesInUse;
    for (size_t i = 0; i < lines.size(); ++i) {
      FReport.Step("In use: " + lines[i]);
      if (i < kFailedNamesShown) text += "\r\n" + lines[i];
    }
    if (lines.size() > kFailedNamesShown) {
      text += "\r\nand " + std::to_string(lines.size() - kFailedNamesShown) + " more";
    }
    text += std::string("\r\n\r\n") + kCloseAndRetry;
    if (toolkit().ShowMessage(ui::MessageKind::kWarning, text, ui::MessageButtons::kRetryCancel) !=
        ui::MessageResult::kRetry) {
      FReport.Step("Files in use: nothing was changed");
      return false;
    }
  }
}

InstallRequest TfrmMain::PackageRequest() {
  InstallRequest request;
  request.title = FTitle;
  request.display_name = lblTitle.text();
  request.version_text = lblVersion.text();
  request.exe32 = FExe32;
  request.exe64 = FExe64;
  request.web_pages = FWebPages;
  request.publisher = FPublisher;
  request.scope = FStart.options.scope;
  return request;
}

void TfrmMain::InstallSilently() {
  FInstalling = true;
  FInstalled = false;
  toolkit().BlockSessionEnd(*this, "Installing " + FTitle);
  const ScopeExit unblock([this] { toolkit().BlockSessionEnd(*this, ""); });

  UnattendedPackage package;
  package.base = PackageRequest();
  package.plugin = chbVST.visible();  // shown exactly when the manifest asks for the links
  package.shell_folders = FShellFolders;
  package.persian_keyboard = FHasPersianKeyboard;
  ExitCode code;
  {
    FExtracting = true;
    const ScopeExit extracted([this] {
      FExtracting = false;
      FSilentJournal = nullptr;
    });
    code = InstallUnattended(FStart.options, cmbFolder.text(), package, *FUnZipper, FServices,
                             *this, FReport);
  }
  // Nothing waits for a click: the window closes by itself, asking nothing,
  // and the program ends with the run's code.
  Close();
  toolkit().Terminate(ExitStatus(code));
}

void TfrmMain::Installing(const std::string& destination, InstallJournal& journal) {
  FSilentJournal = &journal;
  if (destination != cmbFolder.text()) cmbFolder.SetText(destination);
  EnterInstallingState();
  // The command line chose the options; they are shown, not changed.
  for (ui::CheckBox* box : {&chbShortCut, &chbLaunch, &chbVST, &chbClean}) box->SetEnabled(false);
}

void TfrmMain::UndoInstall() {
  FUndoRequested = true;
  if (!FJournal) return;
  // Nothing may write while the run is undone under it.
  FUnZipper->StopWriting();
  FJournal->Undo();
  // Waiting keeps the window answering; then a second pass for what the
  // first could not take yet.
  Pause(DayUnitsToMilliseconds(kRemovalPauseUnits),
        [this](int64_t remaining_ms) { toolkit().WaitAndProcessMessages(remaining_ms); });
  if (!FExtracting) FJournal->Undo();
}

void TfrmMain::EnterInstallingState() {
  lblInstall.SetText("Installing . . .");
  lblInstall.SetBold(false);
  lblInstall.SetUnderline(false);
  lblInstall.SetActionable(false);  // no second run: the keyboard and screen readers know it
  for (ui::Control* control :
       std::initializer_list<ui::Control*>{&lblInstall, &shpInstall1, &shpInstall2}) {
    control->SetCursor(ui::Cursor::kDefault);
  }
  lblFolder.SetEnabled(false);
  cmbFolder.SetEnabled(false);
  btnFolder.SetEnabled(false);
  chbPortable.SetEnabled(false);
  lblProgress.SetVisible(true);
  prbProgress.SetVisible(true);
}

void TfrmMain::Extracted(const std::vector<FailedItem>& failed, AfterSteps& after) {
  const bool complete = failed.empty();
  lblInstall.SetText(complete ? "Successfully Installed" : "Installation incomplete");
  lblProgress.SetText("Complete");
  chbShortCut.SetEnabled(false);
  chbLaunch.SetEnabled(false);
  if (complete) imgOk.SetVisible(true);
  FInstalled = true;
  // An unattended run asks nothing, and its options came from the command line.
  if (Silent()) return;
  for (const FailedItem& item : failed) FReport.Failed(item);
  if (!complete) {
    toolkit().ShowMessage(ui::MessageKind::kError, FailedItemsText(failed),
                          ui::MessageButtons::kOk);
  }
  // The options that stayed enabled during extraction count as they are now.
  after.shortcut = chbShortCut.checked();
  after.plugin_links = chbVST.visible() && chbVST.checked();
  after.launch = chbLaunch.checked();
}

void TfrmMain::RolledBack(const std::vector<FailedItem>& failed, RollbackReason reason) {
  lblInstall.SetText("Installation failed");
  lblProgress.SetText(kNothingChanged);
  chbShortCut.SetEnabled(false);
  chbLaunch.SetEnabled(false);
  // Over: closing asks nothing, and there is nothing left to undo.
  FInstalled = true;
  if (Silent()) return;
  for (const FailedItem& item : failed) FReport.Failed(item);
  std::string text = FailedItemsText(failed);
  text += std::string("\r\n\r\nThe installation was undone: ") + RollbackReasonText(reason) +
          ".\r\n" + kNothingChanged;
  toolkit().ShowMessage(ui::MessageKind::kError, text, ui::MessageButtons::kOk);
}

void TfrmMain::Launched() {
  // Installed, so this closes without a question; the rest still runs.
  Close();
}

void TfrmMain::OpenAddress(const std::string& address) { toolkit().OpenAddress(address); }

NativeWindow TfrmMain::Owner() { return toolkit().WindowOf(*this); }

void TfrmMain::ItemProgress(const ArchiveItem& item, int percent, bool& abort) {
  ExtractItemProgress(item, percent, abort);
}

void TfrmMain::ArchiveProgress(int percent, bool& abort) { ExtractProgress(percent, abort); }

void TfrmMain::ExtractItemProgress(const ArchiveItem& item, int, bool& abort) {
  FProgressText = "Extracting " + item.StoredName() + " . . .";
  PumpWhenDue();
  abort = FAbort;
}

void TfrmMain::ExtractProgress(int progress, bool& abort) {
  prbProgress.SetPosition(progress);
  PumpWhenDue();
  abort = FAbort;
}

void TfrmMain::PumpWhenDue() {
  // At a steady rate, not per item: a package of many small files would
  // otherwise spend its time repainting, and each new text costs the window
  // several calls to the system (measuring, invalidating, the screen
  // reader's copy). The abort answer changes only when events are handled,
  // so it is as prompt as the pumping.
  const int64_t now = MonotonicMilliseconds();
  if (now - FLastPump < FPumpInterval) return;
  FLastPump = now;
  if (!FProgressText.empty()) lblProgress.SetText(std::exchange(FProgressText, {}));
  toolkit().ProcessMessages();
}

}  // namespace zipsetup
