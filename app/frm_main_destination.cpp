// The destination folder box, its Browse button, the portable and
// clean-install options, and the space the package needs.
#include <cstdint>

#include "app/frm_main.h"
#include "install/destination.h"
#include "install/earlier_install.h"
#include "install/required_space.h"
#include "package/product_names.h"
#include "system/file.h"
#include "system/path.h"
#include "system/scope_exit.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr char kSelectParentFolder[] = "Select Parent Folder";
constexpr char kConfirmClean[] =
    "Your files and settings in the destination folder will be removed.\r\nAre you sure?";

}  // namespace

void TfrmMain::FillDestinationList() {
  const DestinationBases bases =
      SystemDestinationBases(FServices, FServices.IsWindows64(), FStart.path);
  FShellFolders = FServices.ShellFolders();
  const auto entries = DestinationEntries(FTitle, bases);

  for (int i = 0; i < kProgramFilesDestinationEntry; ++i) cmbFolder.AddItem(entries[i]);
  // An installed copy of the title is offered first: the update goes where it lies.
  const std::optional<std::string> earlier =
      EarlierInstallFolder(FTitle, FStart.options.scope, FServices, FServices);
  cmbFolder.SetText(earlier.value_or(entries[DefaultDestinationEntry(FStart.options.scope)]));
  // An elevated restart hands the destination over as the first argument,
  // an administrator as /DIR.
  if (FStart.options.destination) cmbFolder.SetText(*FStart.options.destination);
  cmbFolderChange();
  cmbFolder.AddItem(entries[kProgramFilesDestinationEntry]);
}

void TfrmMain::cmbFolderChange() {
  // Cleaning only makes sense for a folder that is already there, and is
  // offered only for a folder of this application.
  const std::string& folder = cmbFolder.text();
  chbClean.SetVisible(cmbFolder.enabled() && DirectoryExists(folder) && MayClean(folder));
}

bool TfrmMain::MayClean(const std::string& folder) {
  return MayCleanFolder(folder, FTitle, FShellFolders,
                        FileExists(JoinPath(folder, kUninstallScriptName)));
}

void TfrmMain::btnFolderClick() {
  const std::optional<std::string> parent = toolkit().SelectFolder(kSelectParentFolder);
  if (!parent) return;
  cmbFolder.SetText(JoinPath(*parent, FTitle));
  cmbFolderChange();
}

void TfrmMain::chbPortableChange() {
  const int entry = chbPortable.checked() ? kPortableDestinationEntry
                                          : DefaultDestinationEntry(FStart.options.scope);
  const auto& items = cmbFolder.items();
  if (entry < static_cast<int>(items.size())) cmbFolder.SetText(items[entry]);
  // A portable installation leaves no trace on the desktop unless asked to.
  chbShortCut.SetChecked(!chbPortable.checked());
  cmbFolderChange();
}

void TfrmMain::ApplyOptions() {
  const SetupOptions& options = FStart.options;
  FApplyingOptions = true;
  const ScopeExit applied([this] { FApplyingOptions = false; });
  if (options.portable) {
    // As a click: the portable destination, and no shortcut.
    chbPortable.SetChecked(true);
    if (options.destination) {
      cmbFolder.SetText(*options.destination);
      cmbFolderChange();
    }
  }
  if (options.no_shortcut) chbShortCut.SetChecked(false);
  if (options.no_plugin_links) chbVST.SetChecked(false);
  // An unattended run starts the application only when asked to.
  if (options.unattended() || options.launch) chbLaunch.SetChecked(options.launch);
  // Asked for on the command line: no question.
  if (options.clean) chbClean.SetChecked(true);
}

void TfrmMain::chbCleanChange() {
  if (!chbClean.checked() || FApplyingOptions) return;
  if (toolkit().ShowMessage(ui::MessageKind::kWarning, kConfirmClean, ui::MessageButtons::kYesNo) ==
      ui::MessageResult::kNo) {
    chbClean.SetChecked(false);
  }
}

void TfrmMain::ShowRequiredSpace() {
  // Before a folder is chosen its volume is unknown: the common cluster size.
  // The install counts again with the destination's own.
  FRequiredSize = RequiredSpace(*FUnZipper, kUnknownClusterSize);
  lblSpace.SetText("At least " + AsciiUpper(FormatSize(1, FRequiredSize)) +
                   " of free disk space is required.");
}

}  // namespace zipsetup
