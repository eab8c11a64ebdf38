// For whom an install is: every user of the machine (/ALLUSERS), this user
// only (/CURRENTUSER), or, without either switch, as the rights decide. The
// scope chooses the default destination, the root of the uninstall entry and
// the desktop of the shortcut.
#pragma once

#include "system/services.h"

namespace zipsetup {

enum class InstallScope {
  kByRights,     // the machine's entry for an administrator, else the user's
  kAllUsers,     // Program Files, HKEY_LOCAL_MACHINE, the common desktop
  kCurrentUser,  // local AppData\Programs, HKEY_CURRENT_USER, the user's desktop
};

// The root of the uninstall entry (and of the script's "reg delete"). Asks
// `facts` only for kByRights, and throws what IsAdministrator throws.
RegistryRoot EntryRoot(InstallScope scope, SystemFacts& facts);

// The suggested destination (DestinationEntries) that is the default: the
// Program Files one for every user, else local AppData\Programs.
int DefaultDestinationEntry(InstallScope scope);

}  // namespace zipsetup
