#include "install/install_scope.h"

#include "install/destination.h"

namespace zipsetup {

RegistryRoot EntryRoot(InstallScope scope, SystemFacts& facts) {
  switch (scope) {
    case InstallScope::kAllUsers:
      return RegistryRoot::kLocalMachine;
    case InstallScope::kCurrentUser:
      // Even for an administrator: the entry is this user's, as the install is.
      return RegistryRoot::kCurrentUser;
    case InstallScope::kByRights:
      break;
  }
  return facts.IsAdministrator() ? RegistryRoot::kLocalMachine : RegistryRoot::kCurrentUser;
}

int DefaultDestinationEntry(InstallScope scope) {
  return scope == InstallScope::kAllUsers ? kProgramFilesDestinationEntry
                                          : kDefaultDestinationEntry;
}

}  // namespace zipsetup
