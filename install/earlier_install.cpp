#include "install/earlier_install.h"

#include <cstdint>
#include <set>
#include <string_view>

#include "package/product_names.h"
#include "system/error.h"
#include "system/file.h"
#include "system/folder.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

// A script that an install wrote for a package of this many items would be
// far smaller; a larger file is not read into memory.
constexpr int64_t kScriptSizeLimit = 64 << 20;

// The bytes of the destination's script; nothing when there is none or it
// cannot be read whole.
std::optional<std::string> ReadScript(const std::string& destination) {
  try {
    const Folder folder = Folder::Open(destination);
    if (folder.KindOf(kUninstallScriptName) != EntryKind::kFile) return std::nullopt;
    File file = File::Open(folder.PathOf(kUninstallScriptName), File::Mode::kRead);
    const FileResult<int64_t> size = file.Size();
    if (!size || size.value() > kScriptSizeLimit) return std::nullopt;
    std::string bytes(static_cast<size_t>(size.value()), '\0');
    if (!bytes.empty() && !file.ReadAt(0, bytes.data(), bytes.size())) return std::nullopt;
    return bytes;
  } catch (const FileError&) {
    return std::nullopt;
  }
}

// One spelling for a path below the destination, whatever its case.
std::string Key(const std::vector<std::string_view>& parts) {
  std::string key;
  for (const std::string_view part : parts) key += AsciiUpper(part) + "/";
  return key;
}

}  // namespace

std::optional<UninstallScript> EarlierScript(const std::string& destination,
                                             SystemFolders& folders) {
  const std::optional<std::string> bytes = ReadScript(destination);
  if (!bytes) return std::nullopt;
  try {
    return ReadUninstallScript(
        *bytes, {destination,
                 {folders.SpecialFolderPath(kCsidlDesktopDirectory, Create::kYes),
                  folders.SpecialFolderPath(kCsidlCommonDesktopDirectory, Create::kYes)},
                 {}});
  } catch (const ScriptRefused&) {
    return std::nullopt;
  }
}

std::optional<std::string> EarlierInstallFolder(const std::string& title, InstallScope scope,
                                                SystemFacts& facts, ShellEntries& shell) {
  if (title.empty()) return std::nullopt;
  RegistryRoot root;
  try {
    root = EntryRoot(scope, facts);
  } catch (const Error&) {
    return std::nullopt;  // the run's rights cannot be told: no root to look under
  }
  std::string uninstall = UninstallKey("");
  uninstall.pop_back();  // the separator before the (empty) entry name
  const auto entries = shell.RegistrySubkeys(root, uninstall);
  if (!entries) return std::nullopt;
  for (const std::string& entry : *entries) {
    const auto values = shell.ReadRegistryStrings(root, uninstall + "\\" + entry);
    if (!values) continue;
    const auto name = values->find("DisplayName");
    const auto location = values->find("InstallLocation");
    if (name == values->end() || name->second != title || location == values->end()) continue;
    // Another program's entry of the same name, or a folder emptied by hand,
    // has no script of ours: no update lands there.
    try {
      if (Folder::Open(location->second).KindOf(kUninstallScriptName) != EntryKind::kFile) continue;
    } catch (const FileError&) {
      continue;
    }
    return location->second;
  }
  return std::nullopt;
}

std::optional<std::string> EarlierEntryKey(const UninstallScript& script,
                                           const std::string& destination, RegistryRoot root,
                                           ShellEntries& shell) {
  if (script.root != root) return std::nullopt;
  const auto values = shell.ReadRegistryStrings(root, script.key);
  if (!values) return std::nullopt;
  const auto location = values->find("InstallLocation");
  if (location == values->end() || !SamePath(location->second, destination)) return std::nullopt;
  return script.key;
}

std::vector<ScriptLine> DroppedItems(const UninstallScript& script,
                                     const std::vector<PackageItem>& items) {
  std::set<std::string> shipped;
  for (const PackageItem& item : items) {
    if (const auto parts = SafeRelativeComponents(item.stored_name)) {
      shipped.insert(Key({parts->begin(), parts->end()}));
    }
  }
  std::vector<ScriptLine> dropped;
  for (const ScriptLine& line : script.lines) {
    if (line.kind != ScriptLineKind::kItemFile && line.kind != ScriptLineKind::kItemFolder)
      continue;
    // The destination itself is no item to drop.
    if (line.components.empty()) continue;
    std::vector<std::string_view> parts(line.components.begin(), line.components.end());
    if (!shipped.contains(Key(parts))) dropped.push_back(line);
  }
  return dropped;
}

}  // namespace zipsetup
