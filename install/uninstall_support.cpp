#include "install/uninstall_support.h"

#include "package/product_names.h"
#include "system/folder.h"

namespace zipsetup {

void WriteUninstallSupport(const UninstallSupport& support, const std::vector<PackageItem>& items,
                           SystemFacts& facts, ShellEntries& shell) {
  const std::string key =
      support.entry_key.empty() ? UninstallKey(facts.NewGuid()) : support.entry_key;
  // Asked once, so the script's "reg delete" and the entry name the same root.
  const RegistryRoot root = EntryRoot(support.scope, facts);
  const std::string script = UninstallScriptText(
      UninstallScriptLines(support.destination, items, support.shortcut_path, root, key));
  ReplaceFile(Folder::Open(support.destination), kUninstallScriptName, script);

  UninstallEntry entry;
  entry.display_name = support.display_name;
  entry.executable_path = support.executable_path;
  entry.version_text = support.version_text;
  entry.install_date = facts.Today();
  entry.destination = support.destination;
  entry.installed_bytes = support.installed_bytes;
  entry.publisher = support.publisher;
  std::unique_ptr<RegistryWriter> writer = shell.NewRegistryWriter();
  writer->SetRoot(root);
  if (!writer->OpenKey(key, Create::kYes)) return;
  for (const RegistryValue& value : UninstallRegistryValues(entry)) {
    writer->WriteString(value.name, value.value);
  }
  for (const RegistryDword& value : UninstallRegistryDwords(entry)) {
    writer->WriteDword(value.name, value.value);
  }
}

}  // namespace zipsetup
