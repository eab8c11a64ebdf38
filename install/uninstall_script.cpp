#include "install/uninstall_script.h"

#include <algorithm>

#include "package/product_names.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

// A path inside double quotes on a batch line; "%%" reads back as "%".
std::string Quoted(std::string_view path) {
  return "\"" + ReplaceAllText(path, "%", "%%", /*case_sensitive=*/true) + "\"";
}

bool IsQuotable(std::string_view path) {
  for (const char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c < 32 || c == 127) return false;
  }
  return true;
}

std::string ItemPath(std::string_view destination, std::string_view stored_name) {
  return JoinPath(destination, ReplaceAllText(stored_name, "/", "\\", /*case_sensitive=*/false));
}

}  // namespace

std::string UninstallKey(std::string_view guid) {
  return "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(guid);
}

const char* RegistryRootName(RegistryRoot root) {
  return root == RegistryRoot::kLocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

std::vector<std::string> UninstallScriptLines(std::string_view destination,
                                              const std::vector<PackageItem>& items,
                                              std::string_view shortcut_path, RegistryRoot root,
                                              std::string_view uninstall_key) {
  std::vector<std::string> lines;
  // Files first, then folders, both from the last item back: a folder listed
  // after its parent is removed before it.
  for (bool folders : {false, true}) {
    for (auto item = items.rbegin(); item != items.rend(); ++item) {
      if (item->is_folder != folders ||
          !IsInstallableItemName(item->stored_name, item->is_folder)) {
        continue;
      }
      lines.push_back((folders ? "rd " : "del ") +
                      Quoted(ItemPath(destination, item->stored_name)));
    }
  }
  // A shortcut path is the desktop's and the title's: a quote or a control
  // character in it would end the quoted name and run the rest as commands.
  if (!shortcut_path.empty() && IsQuotable(shortcut_path)) {
    lines.push_back("del " + Quoted(shortcut_path));
  }
  lines.push_back("reg delete " + std::string(RegistryRootName(root)) + std::string(uninstall_key) +
                  " /f");
  lines.push_back("del " + Quoted(JoinPath(destination, kUninstallScriptName)));
  lines.push_back("rd " + Quoted(destination));
  return lines;
}

std::string UninstallScriptText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

std::string InstallDateText(const LocalDate& date) {
  return DecimalText(static_cast<uint64_t>(((date.year % 100) + 100) % 100), 2) +
         DecimalText(static_cast<uint64_t>(((date.month % 100) + 100) % 100), 2) +
         DecimalText(static_cast<uint64_t>(((date.day % 100) + 100) % 100), 2);
}

std::vector<RegistryValue> UninstallRegistryValues(const UninstallEntry& entry) {
  return {
      {"DisplayName", entry.display_name},
      {"DisplayIcon", entry.executable_path},
      {"DisplayVersion", entry.version_text},
      {"ApplicationVersion", entry.version_text},
      {"InstallDate", InstallDateText(entry.install_date)},
      {"InstallLocation", entry.destination},
      {"UninstallString", "\"" + JoinPath(entry.destination, kUninstallerName) + "\""},
      {"Publisher", entry.publisher.name},
      {"URLInfoAbout", IsWebAddress(entry.publisher.url) ? entry.publisher.url : ""},
      {"Contact", entry.publisher.contact},
      {"QuietUninstallString",
       "\"" + JoinPath(entry.destination, kUninstallerName) + "\" /VERYSILENT"},
  };
}

std::vector<RegistryDword> UninstallRegistryDwords(const UninstallEntry& entry) {
  constexpr int64_t kMostKb = 0xFFFFFFFF;
  const int64_t kb = std::min((std::max<int64_t>(entry.installed_bytes, 0) + 1023) / 1024, kMostKb);
  return {{"EstimatedSize", static_cast<uint32_t>(kb)}, {"NoModify", 1}, {"NoRepair", 1}};
}

}  // namespace zipsetup
