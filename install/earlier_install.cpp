#include "install/earlier_install.h"

#include <cstdint>

#include "install/uninstall_script_reader.h"
#include "package/product_names.h"
#include "system/file.h"
#include "system/folder.h"
#include "system/path.h"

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

}  // namespace

std::optional<std::string> EarlierEntryKey(const std::string& destination, RegistryRoot root,
                                           SystemServices& services) {
  const std::optional<std::string> bytes = ReadScript(destination);
  if (!bytes) return std::nullopt;
  UninstallScript script;
  try {
    script = ReadUninstallScript(
        *bytes, {destination,
                 {services.SpecialFolderPath(kCsidlDesktopDirectory, Create::kYes),
                  services.SpecialFolderPath(kCsidlCommonDesktopDirectory, Create::kYes)},
                 {}});
  } catch (const ScriptRefused&) {
    return std::nullopt;
  }
  if (script.root != root) return std::nullopt;
  const auto values = services.ReadRegistryStrings(root, script.key);
  if (!values) return std::nullopt;
  const auto location = values->find("InstallLocation");
  if (location == values->end() || !SamePath(location->second, destination)) return std::nullopt;
  return script.key;
}

}  // namespace zipsetup
