#include "install/destination.h"

#include "system/file.h"
#include "system/path.h"
#include "system/services.h"
#include "system/text.h"

namespace zipsetup {

DestinationBases SystemDestinationBases(SystemFolders& folders, bool windows64,
                                        const std::string& program_path) {
  DestinationBases bases;
  bases.program_folder = std::string(PathFolder(program_path));
  bases.local_app_data = folders.SpecialFolderPath(kCsidlLocalAppData, Create::kYes);
  bases.desktop = folders.SpecialFolderPath(kCsidlDesktopDirectory, Create::kYes);
  bases.program_files = folders.SpecialFolderPath(kCsidlProgramFiles, Create::kYes);
  bases.windows64 = windows64;
  return bases;
}

std::string NativeProgramFiles(std::string_view program_files, bool windows64) {
  if (!windows64) return std::string(program_files);
  return RemoveText(program_files, " (x86)", /*case_sensitive=*/false);
}

std::array<std::string, kDestinationEntryCount> DestinationEntries(std::string_view title,
                                                                   const DestinationBases& bases) {
  const std::string programs_title = "Programs\\" + std::string(title);
  return {
      JoinPath(bases.program_folder, title),
      JoinPath("C:", title),
      JoinPath(bases.local_app_data, title),
      JoinPath(bases.local_app_data, programs_title),
      JoinPath(bases.desktop, title),
      JoinPath(NativeProgramFiles(bases.program_files, bases.windows64), title),
  };
}

std::string WithTitleSuffix(std::string_view folder_text, std::string_view title) {
  if (folder_text.ends_with(title)) return std::string(folder_text);
  return JoinPath(folder_text, title);
}

bool HasDriveRoot(std::string_view destination) {
  return destination.find(":\\") != std::string_view::npos;
}

namespace {

// For comparing folders: "\" separators, no trailing one, ASCII upper case.
std::string FolderKey(std::string_view folder) {
  std::string key = AsciiUpper(folder);
  for (char& c : key) {
    if (c == '/') c = '\\';
  }
  while (!key.empty() && key.back() == '\\') key.pop_back();
  return key;
}

}  // namespace

DestinationCheck CheckDestination(std::string_view folder_text, std::string_view title,
                                  bool administrator) {
  DestinationCheck check;
  check.destination = WithTitleSuffix(folder_text, title);
  if (HasDriveRoot(check.destination) && CreateDirectories(check.destination, &check.created)) {
    check.verdict = DestinationVerdict::kAccepted;
    return check;
  }
  for (auto folder = check.created.rbegin(); folder != check.created.rend(); ++folder) {
    RemoveEmptyDirectory(*folder);
  }
  check.created.clear();
  // Elevation can only help a user without the rights, and only when the
  // parent is there to create the folder in.
  check.verdict = DirectoryExists(ParentFolder(check.destination)) && !administrator
                      ? DestinationVerdict::kOfferElevation
                      : DestinationVerdict::kInvalid;
  return check;
}

bool IsDriveRoot(std::string_view folder) {
  const std::string key = FolderKey(folder);
  if (key.empty()) return true;
  if (key.size() == 2 && key[1] == ':') return true;
  if (key.starts_with("\\\\")) {
    // "\\server\share": a separator between server and share, none after.
    const size_t server_end = key.find('\\', 2);
    return server_end == std::string::npos || key.find('\\', server_end + 1) == std::string::npos;
  }
  return false;
}

std::optional<std::string> WhyNotCleanFolder(std::string_view folder, std::string_view title,
                                             const std::vector<std::string>& shell_folders,
                                             bool holds_uninstall_script) {
  if (IsDriveRoot(folder)) return "it is a drive's root";
  const std::string key = FolderKey(folder);
  for (const std::string& shell_folder : shell_folders) {
    const std::string shell = FolderKey(shell_folder);
    if (shell.empty()) continue;
    // The folder itself, or one of its parents (C:\Users holds every profile).
    if (shell == key) return "it is the folder the system names \"" + shell_folder + "\"";
    if (shell.starts_with(key) && shell[key.size()] == '\\') {
      return "it holds the folder the system names \"" + shell_folder + "\"";
    }
  }
  const size_t last = key.find_last_of('\\');
  const std::string_view name =
      last == std::string::npos ? std::string_view(key) : std::string_view(key).substr(last + 1);
  if ((!title.empty() && name == AsciiUpper(title)) || holds_uninstall_script) return std::nullopt;
  return "it is not named \"" + std::string(title) + "\" and holds no earlier install";
}

bool MayCleanFolder(std::string_view folder, std::string_view title,
                    const std::vector<std::string>& shell_folders, bool holds_uninstall_script) {
  return !WhyNotCleanFolder(folder, title, shell_folders, holds_uninstall_script);
}

std::string QuoteCommandLineArgument(std::string_view value) {
  std::string quoted = "\"";
  size_t backslashes = 0;
  for (char c : value) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      quoted.append(backslashes * 2 + 1, '\\');
    } else {
      quoted.append(backslashes, '\\');
    }
    backslashes = 0;
    quoted += c;
  }
  quoted.append(backslashes * 2, '\\');
  quoted += '"';
  return quoted;
}

}  // namespace zipsetup
