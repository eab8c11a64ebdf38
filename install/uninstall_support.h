// What a normal installation leaves for its removal: "uninstall.bat" in the
// destination and the entry in the system's list of installed programs.
#pragma once

#include <string>
#include <vector>

#include "install/install_scope.h"
#include "install/uninstall_script.h"
#include "system/services.h"

namespace zipsetup {

struct UninstallSupport {
  std::string destination;
  std::string shortcut_path;    // the run's desktop shortcut, or empty
  std::string display_name;     // the title as shown
  std::string version_text;     // the version as shown ("v1.2 ")
  std::string executable_path;  // the destination joined with the executable
  int64_t installed_bytes = 0;  // for the entry's EstimatedSize
  // The key of the entry an earlier install into this destination left
  // (EarlierEntryKey): rewritten in place. Empty: a new entry.
  std::string entry_key;
  Publisher publisher = KitPublisher();          // the entry's Publisher, URLInfoAbout and Contact
  InstallScope scope = InstallScope::kByRights;  // the entry's root (EntryRoot)
};

// Writes the script (beside the old one, then renamed over it, so a link at
// its name is replaced and never written through) and then the entry under
// `support.entry_key`, or else a new GUID key, under the root of the
// scope (EntryRoot), the same root the script's "reg delete" names. Throws
// what the file or the registry writer raised; values written before a
// failure stay. The entry's key and date come from `facts`, its writer from
// `shell`.
void WriteUninstallSupport(const UninstallSupport& support, const std::vector<PackageItem>& items,
                           SystemFacts& facts, ShellEntries& shell);

}  // namespace zipsetup
