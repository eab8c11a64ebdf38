// What an earlier install of ours left in a destination: its uninstall
// script, read with the strict reader, and the uninstall entry it names,
// confirmed by the registry. An update into the same folder rewrites that
// entry instead of adding a second one beside it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "install/install_scope.h"
#include "install/uninstall_script.h"
#include "install/uninstall_script_reader.h"
#include "system/services.h"

namespace zipsetup {

// The "uninstall.bat" that an earlier install left in `destination`, read
// with the strict reader (the desktop folders from `folders`). Nothing when
// there is none, it cannot be read, or the reader refuses it. Never throws.
std::optional<UninstallScript> EarlierScript(const std::string& destination,
                                             SystemFolders& folders);

// The key ("\SOFTWARE\...\Uninstall\{GUID}") of the entry that `script`
// (EarlierScript of `destination`) names under `root`, and only while that
// entry's InstallLocation is `destination`: a script edited to name another
// program's entry does not get that entry overwritten. Nothing when it
// names another root, or the entry is missing or another folder's.
std::optional<std::string> EarlierEntryKey(const UninstallScript& script,
                                           const std::string& destination, RegistryRoot root,
                                           ShellEntries& shell);

// The folder of an earlier install of `title` under this run's root
// (EntryRoot of `scope`), for an update in place: the InstallLocation of the
// first uninstall entry whose DisplayName is `title` and whose folder still
// holds our uninstall script. Nothing when there is none, or the root
// cannot be told.
std::optional<std::string> EarlierInstallFolder(const std::string& title, InstallScope scope,
                                                SystemFacts& facts, ShellEntries& shell);

// What the earlier install listed and the new package no longer holds: the
// item lines (kItemFile, then kItemFolder) of `script` whose components name
// none of `items` (ASCII case folded, as the file system does), in the
// script's order: files before folders, a folder before its parent. Items
// the name rule refuses never match.
std::vector<ScriptLine> DroppedItems(const UninstallScript& script,
                                     const std::vector<PackageItem>& items);

}  // namespace zipsetup
