// What an earlier install of ours left in a destination: its uninstall
// script, read with the strict reader, and the uninstall entry it names,
// confirmed by the registry. An update into the same folder rewrites that
// entry instead of adding a second one beside it.
#pragma once

#include <optional>
#include <string>

#include "system/services.h"

namespace zipsetup {

// The key ("\SOFTWARE\...\Uninstall\{GUID}") of the entry that an earlier
// install into `destination` left under `root`: the one its "uninstall.bat"
// names, and only while that entry's InstallLocation is `destination` (a
// script edited to name another program's entry does not get that entry
// overwritten). Nothing when there is no script, the strict reader refuses
// it, it names another root, or the entry is missing or another folder's.
// Never throws.
std::optional<std::string> EarlierEntryKey(const std::string& destination, RegistryRoot root,
                                           SystemServices& services);

}  // namespace zipsetup
