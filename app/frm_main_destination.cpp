// The destination folder box, its Browse button, the portable and
// clean-install options, and the space the package needs.
#include <cstdint>

#include "app/frm_main.h"
#include "install/destination.h"
#include "system/file.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr char kSelectParentFolder[] = "Select Parent Folder";
constexpr char kConfirmClean[] =
    "Your files and settings in the destination folder will be removed.\r\nAre you sure?";

// Room for what the installation writes besides the package's files.
constexpr int64_t kSpaceReserve = 1048576;

}  // namespace

void TfrmMain::FillDestinationList() {
  DestinationBases bases;
  bases.program_folder = std::string(PathFolder(FStart.path));
  bases.local_app_data = FServices.SpecialFolderPath(kCsidlLocalAppData, true);
  bases.desktop = FServices.SpecialFolderPath(kCsidlDesktopDirectory, true);
  bases.program_files = FServices.SpecialFolderPath(kCsidlProgramFiles, true);
  bases.windows64 = FServices.IsWindows64();
  FShellFolders = FServices.ShellFolders();
  const auto entries = DestinationEntries(FTitle, bases);

  for (int i = 0; i < kProgramFilesDestinationEntry; ++i) cmbFolder.AddItem(entries[i]);
  cmbFolder.SetText(entries[kDefaultDestinationEntry]);
  // An elevated restart hands the destination over as the first argument.
  if (!FStart.arguments.empty()) cmbFolder.SetText(FStart.arguments[0]);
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
                        FileExists(JoinPath(folder, "uninstall.bat")));
}

void TfrmMain::btnFolderClick() {
  const std::optional<std::string> parent = toolkit().SelectFolder(kSelectParentFolder);
  if (!parent) return;
  cmbFolder.SetText(JoinPath(*parent, FTitle));
  cmbFolderChange();
}

void TfrmMain::chbPortableChange() {
  const int entry = chbPortable.checked() ? kPortableDestinationEntry : kDefaultDestinationEntry;
  const auto& items = cmbFolder.items();
  if (entry < static_cast<int>(items.size())) cmbFolder.SetText(items[entry]);
  // A portable installation leaves no trace on the desktop unless asked to.
  chbShortCut.SetChecked(!chbPortable.checked());
  cmbFolderChange();
}

void TfrmMain::chbCleanChange() {
  if (!chbClean.checked()) return;
  if (toolkit().ShowMessage(ui::MessageKind::kWarning, kConfirmClean, ui::MessageButtons::kYesNo) ==
      ui::MessageResult::kNo) {
    chbClean.SetChecked(false);
  }
}

void TfrmMain::ShowRequiredSpace() {
  FRequiredSize = kSpaceReserve;
  for (int i = 0; i < FUnZipper->ItemCount(); ++i) {
    const ArchiveItem& item = FUnZipper->ItemAt(i);
    if (item.IsFolder() || item.UnpackedSize() <= 0) continue;
    // Sizes come from the package: saturate rather than overflow.
    FRequiredSize = item.UnpackedSize() > INT64_MAX - FRequiredSize
                        ? INT64_MAX
                        : FRequiredSize + item.UnpackedSize();
  }
  lblSpace.SetText("At least " + AsciiUpper(FormatSize(1, FRequiredSize)) +
                   " of free disk space is required.");
}

}  // namespace zipsetup
