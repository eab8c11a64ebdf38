// What a normal installation leaves for its removal: "uninstall.bat" in the
// destination and the entry in the list of installed programs.
#include <vector>

#include "app/frm_main.h"
#include "install/uninstall_script.h"
#include "system/file.h"
#include "system/folder.h"
#include "system/text.h"

namespace zipsetup {

void TfrmMain::WriteUninstallSupport(const std::string& destination,
                                     const std::string& shortcut_path) {
  const std::string key = UninstallKey(FServices.NewGuid());
  // Asked once, so the script's "reg delete" and the entry name the same root.
  const RegistryRoot root =
      FServices.IsAdministrator() ? RegistryRoot::kLocalMachine : RegistryRoot::kCurrentUser;

  std::vector<PackageItem> items;
  for (int i = 0; i < FUnZipper->ItemCount(); ++i) {
    const ArchiveItem& item = FUnZipper->ItemAt(i);
    items.push_back({item.StoredName(), item.IsFolder()});
  }
  const std::string script =
      UninstallScriptText(UninstallScriptLines(destination, items, shortcut_path, root, key));
  // Beside the old script first, then renamed over it: a link planted at
  // its name is replaced, never written through.
  ReplaceFile(Folder::Open(destination), "uninstall.bat", script);

  UninstallEntry entry;
  entry.display_name = lblTitle.text();
  entry.executable_path = ExecutablePath(destination);
  entry.version_text = lblVersion.text();
  entry.install_date = FServices.Today();
  entry.destination = destination;

  std::unique_ptr<RegistryWriter> writer = FServices.NewRegistryWriter();
  writer->SetRoot(root);
  if (!writer->OpenKey(key, true)) return;
  for (const RegistryValue& value : UninstallRegistryValues(entry)) {
    writer->WriteString(value.name, value.value);
  }
}

}  // namespace zipsetup
