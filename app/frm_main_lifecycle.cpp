// Creation, showing, closing and destruction of the setup window.
#include <exception>

#include "app/frm_main.h"
#include "build_settings.h"
#include "package/locator.h"
#include "package/product_names.h"
#include "system/file.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr char kPackageCorrupted[] =
    "File \"Setup.dat\" is corrupted!\rYou might need to download the Setup file again.";
constexpr char kPackageNotFound[] =
    "File \"Setup.dat\" not found!\rYou might need to download the Setup file again.";
constexpr char kConfirmExit[] =
    "Setup is not complete. If you exit now, the program will not be installed.\r\r"
    "You may run Setup again at another time to complete the installation.\r\rExit Setup?";
constexpr char kConfirmRemoveFolder[] =
    "Setup is incomplete,\rDo you want to remove the destination folder?";

constexpr ui::Color kAdministratorRed{0xFF, 0x00, 0x00};

}  // namespace

void TfrmMain::FormCreate() {
  FPackageLoaded = false;
  FInstalling = false;
  FInstalled = false;
  FAbort = false;
  FWebPages.clear();
  ApplyAdministratorColouring();

  try {
    FPackage = LocatePackage(FStart.path);
  } catch (const std::exception& error) {
    // The window shows the error (the toolkit's report of a failed
    // creation); an unattended run has nobody to show it to.
    if (!Silent()) throw;
    FLoadProblem = std::string("The package cannot be read: ") + error.what();
  }
  if (!FileExists(FPackage.path)) {
    lblTitle.SetText("");
    lblVersion.SetText("");
    if (FLoadProblem.empty()) {
      FLoadProblem =
          "No package: no \"Setup.dat\" beside \"" + FStart.path + "\" and none appended to it";
    }
    return;
  }
  FReport.Step("Package: " + (FPackage.appended ? "appended to \"" + FStart.path + "\""
                                                : "\"" + FPackage.path + "\""));

  // Everything past finding the package is optional: a package that cannot
  // be opened or read leaves the window unloaded, and showing it says so.
  try {
    FUnZipper = std::make_unique<ArchiveReader>();
    FUnZipper->SetPassword(settings::kPackagePassword);
    FUnZipper->SetFileName(FPackage.path, FPackage.start, FPackage.end);
    // The progress handlers are attached by the install run: reading the
    // manifest must neither process events before the window is shown nor
    // leave its name in the hidden progress label, which reads
    // "Initializing . . ." when the run shows it.
    ReadManifest();
    if (!FPackageLoaded) {
      FLoadProblem = std::string("The package is damaged: it holds no \"") + kManifestName + "\"";
    }
    FillDestinationList();
    ShowRequiredSpace();
  } catch (const std::exception& error) {
    // Discarded: FPackageLoaded tells FormShow what to report.
    if (!FPackageLoaded) FLoadProblem = std::string("The package is damaged: ") + error.what();
  }
  if (FPackageLoaded) ApplyOptions();
}

void TfrmMain::ApplyAdministratorColouring() {
  if (!FServices.IsAdministrator()) return;
  Shape1.SetPen(kAdministratorRed, Shape1.pen_width());
  shpInstall1.SetBrushColor(kAdministratorRed);
  shpInstall2.SetBrushColor(kAdministratorRed);
}

void TfrmMain::ReadManifest() {
  const std::optional<Manifest> manifest = zipsetup::ReadManifest(*FUnZipper);
  if (!manifest) return;
  ApplyManifest(*manifest);
  FPackageLoaded = true;
}

void TfrmMain::ApplyManifest(const Manifest& manifest) {
  if (manifest.title) {
    lblTitle.SetText(*manifest.title);
    chbLaunch.SetCaption("Launch " + *manifest.title + " after install");
    chbPortable.SetCaption("Install " + *manifest.title + " as portable");
    FTitle = *manifest.title;
  }
  if (manifest.version) lblVersion.SetText("v" + *manifest.version + " ");
  FExe32 = manifest.exe32;
  FExe64 = manifest.exe64;
  FExeArm64 = manifest.exe_arm64;
  FWebPages.insert(FWebPages.end(), manifest.web_pages.begin(), manifest.web_pages.end());
  FPublisher = PublisherOf(manifest);
  ShowPublisher();
  FReport.Step("Publisher: " + PublisherLogText(FPublisher));
  if (manifest.vst_plugin) {
    chbVST.SetVisible(true);
    // Only users without the rights need to be told that a prompt will come.
    lblVST.SetVisible(!FServices.IsAdministrator());
  }
}

void TfrmMain::ShowPublisher() {
  const std::string mark = FPublisher.kit ? "\u00ae" : "";
  lblSite.SetText(FPublisher.name.empty() ? "" : "by " + FPublisher.name + mark);
  lblSite.SetVisible(!FPublisher.name.empty());
  if (IsWebAddress(FPublisher.url)) return;
  // Nothing to open: a label like the others, for the mouse and the keyboard.
  lblSite.SetActionable(false);
  lblSite.SetRole(ui::Role::kText);
  lblSite.SetCursor(ui::Cursor::kDefault);
}

void TfrmMain::FormShow() {
  if (FPackageLoaded) {
    if (Silent()) InstallSilently();
    return;
  }
  if (Silent()) return;  // ended at its creation
  const bool beside = FileExists(JoinPath(PathFolder(FStart.path), "Setup.dat"));
  toolkit().ShowMessage(ui::MessageKind::kError, beside ? kPackageCorrupted : kPackageNotFound,
                        ui::MessageButtons::kOk);
  toolkit().Terminate(0);
}

void TfrmMain::EndWithoutPackage() {
  // Nobody to tell but the log: the exit code says it.
  FReport.Step(FLoadProblem);
  toolkit().Terminate(ExitStatus(ExitCode::kPackageDamaged));
}

void TfrmMain::FormCloseQuery(bool& can_close) {
  // /NOCANCEL: the deployment wants the run whole; the window closes by
  // itself once the run has ended.
  if (Silent() && FStart.options.no_cancel && FExtracting) {
    can_close = false;
    return;
  }
  // Leaving after the install needs no question; an unattended run asks
  // none: a close cancels it.
  if (FInstalled || Silent() ||
      toolkit().ShowMessage(ui::MessageKind::kConfirmation, kConfirmExit,
                            ui::MessageButtons::kYesNo) == ui::MessageResult::kYes) {
    FAbort = true;
  }
  // An earlier confirmation stands: No cannot take it back.
  can_close = FAbort;
}

void TfrmMain::FormClose(ui::CloseAction& action) {
  action = ui::CloseAction::kFree;
  // A cancelled unattended run undoes itself once the reader has stopped.
  if (!FInstalling || FInstalled || Silent()) return;
  if (toolkit().ShowMessage(ui::MessageKind::kWarning, kConfirmRemoveFolder,
                            ui::MessageButtons::kYesNo) != ui::MessageResult::kYes) {
    return;
  }
  // Exactly what this run did is undone: what was there before stays.
  try {
    UndoInstall();
  } catch (const std::exception&) {
    // Removing the folder is a courtesy; what stays is the user's to delete.
  }
}

void TfrmMain::FormEndSession() {
  if (!FInstalling || FInstalled) return;
  FAbort = true;
  FUndoRequested = true;
  // No pause and no question: the process ends once this returns.
  InstallJournal* journal = FJournal ? FJournal.get() : FSilentJournal;
  try {
    if (journal) {
      // Nothing may write while the run is undone under it.
      FUnZipper->StopWriting();
      journal->Undo();
    }
  } catch (const std::exception&) {
  }
}

void TfrmMain::FormDestroy() {
  FUnZipper.reset();
  FWebPages.clear();
}

}  // namespace zipsetup
