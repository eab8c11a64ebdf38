// The install run: the destination is checked (or an elevated restart is
// offered), the package is extracted with live progress, and the after-steps
// follow: shortcut, plug-in links, launch, web pages, uninstall support.
#include <exception>
#include <initializer_list>
#include <string>
#include <vector>

#include "app/frm_main.h"
#include "install/destination.h"
#include "system/file.h"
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
constexpr size_t kFailedNamesShown = 10;

constexpr char kExcludeNormal[] = "info.txt";
// A portable installation has no uninstaller.
constexpr char kExcludePortable[] = "info.txt;uninstall.exe";

bool IsWebAddress(const std::string& address) {
  const std::string upper = AsciiUpper(address);
  return upper.starts_with("HTTP://") || upper.starts_with("HTTPS://");
}

std::string FailedItemsText(const std::vector<std::string>& names) {
  std::string text = kSomeFilesFailed;
  for (size_t i = 0; i < names.size() && i < kFailedNamesShown; ++i) text += "\r\n" + names[i];
  if (names.size() > kFailedNamesShown) {
    text += "\r\nand " + std::to_string(names.size() - kFailedNamesShown) + " more";
  }
  return text;
}

}  // namespace

void TfrmMain::lblInstallClick() {
  try {
    RunInstall();
  } catch (const ArchiveError& error) {
    // The user confirmed leaving and the window is already closing: the
    // reader stopping at the next progress event is the expected end.
    if (error.kind() != ArchiveError::Kind::kAborted) throw;
  }
  if (!FRemoveAfterExtraction.empty()) {
    // The reader has closed and removed its partial file; what the first
    // pass could not delete goes now.
    DeleteFolderContents(FRemoveAfterExtraction);
    RemoveEmptyDirectory(FRemoveAfterExtraction);
    FRemoveAfterExtraction.clear();
  }
}

void TfrmMain::RunInstall() {
  // An unloaded window is closed by FormShow; nothing to install.
  if (!FUnZipper) return;

  const std::string destination = WithTitleSuffix(cmbFolder.text(), FTitle);
  if (destination != cmbFolder.text()) cmbFolder.SetText(destination);

  // Created here, before the guard: a repeated click creates it again if it vanished.
  if (!HasDriveRoot(destination) || !CreateDirectories(destination)) {
    // Elevation can only help a user without the rights, and only when the
    // parent is there to create the folder in.
    if (!DirectoryExists(ParentFolder(destination)) || FServices.IsAdministrator()) {
      toolkit().ShowMessage(ui::MessageKind::kError, kInvalidDestination, ui::MessageButtons::kOk);
      return;
    }
    if (toolkit().ShowMessage(ui::MessageKind::kWarning, kOfferElevation,
                              ui::MessageButtons::kYesCancel) != ui::MessageResult::kYes) {
      return;
    }
    if (FServices.RunElevated(toolkit().WindowOf(*this), ProgramParam(0),
                              QuoteCommandLineArgument(cmbFolder.text()), true, false)) {
      toolkit().Terminate(0);
    }
    return;
  }

  if (FInstalling) return;
  FInstalling = true;
  FInstalled = false;
  EnterInstallingState();

  // The box is read now; it is shown only for a folder that existed.
  if (chbClean.visible() && chbClean.checked()) DeleteFolderContents(cmbFolder.text());

  FUnZipper->SetBaseDirectory(destination);
  const size_t failed_before = FUnZipper->FailedItems().size();
  {
    FExtracting = true;
    struct Done {
      bool& flag;
      ~Done() { flag = false; }
    } done{FExtracting};
    FUnZipper->UnpackMatching("*.*", chbPortable.checked() ? kExcludePortable : kExcludeNormal);
  }
  if (FAbort) return;

  std::vector<std::string> failed;
  const std::vector<FailedItem>& all_failed = FUnZipper->FailedItems();
  for (size_t i = failed_before; i < all_failed.size(); ++i) {
    failed.push_back(all_failed[i].stored_name);
  }
  EnterFinishedState(failed);
  if (!failed.empty()) {
    toolkit().ShowMessage(ui::MessageKind::kError, FailedItemsText(failed),
                          ui::MessageButtons::kOk);
  }

  // The options that stayed enabled during extraction count as they are now.
  std::string shortcut_path;
  if (chbShortCut.checked()) {
    FServices.CreateDesktopShortcut(ExecutablePath(destination), FTitle,
                                    FServices.IsAdministrator(), shortcut_path);
  }
  if (chbVST.visible() && chbVST.checked()) LinkPluginFolders(destination, FTitle);
  if (chbLaunch.checked()) {
    FServices.RunProgram(ExecutablePath(destination), "", true, false);
    // Installed, so this closes without a question; the rest still runs.
    Close();
  }
  if (!FHasPersianKeyboard) OpenWebPages();
  if (!chbPortable.checked()) {
    try {
      WriteUninstallSupport(destination, shortcut_path);
    } catch (const std::exception&) {
      // The application is installed; a missing uninstall entry is not worth a message.
    }
  }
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

void TfrmMain::EnterFinishedState(const std::vector<std::string>& failed_items) {
  const bool complete = failed_items.empty();
  lblInstall.SetText(complete ? "Successfully Installed" : "Installation incomplete");
  lblProgress.SetText("Complete");
  chbShortCut.SetEnabled(false);
  chbLaunch.SetEnabled(false);
  if (complete) imgOk.SetVisible(true);
  FInstalled = true;
}

void TfrmMain::OpenWebPages() {
  for (const std::string& page : FWebPages) {
    // The manifest is the publisher's, but only web addresses go to the shell.
    if (!IsWebAddress(page)) continue;
    try {
      toolkit().OpenAddress(page);
    } catch (const std::exception&) {
      // One page that fails to open does not keep the others closed.
    }
  }
}

std::string TfrmMain::ExecutablePath(const std::string& destination) {
  // No fallback between the two: the manifest names what each system runs.
  return JoinPath(destination, FServices.IsWindows64() ? FExe64 : FExe32);
}

void TfrmMain::ExtractItemProgress(const ArchiveItem& item, int, bool& abort) {
  lblProgress.SetText("Extracting " + item.StoredName() + " . . .");
  toolkit().ProcessMessages();
  abort = FAbort;
}

void TfrmMain::ExtractProgress(int progress, bool& abort) {
  prbProgress.SetPosition(progress);
  toolkit().ProcessMessages();
  abort = FAbort;
}

}  // namespace zipsetup
