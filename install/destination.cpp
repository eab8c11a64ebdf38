#include "install/destination.h"

#include "system/text.h"

namespace zipsetup {

namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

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

std::string ParentFolder(std::string_view destination) {
  const size_t last = destination.find_last_of("\\/:");
  if (last == std::string_view::npos) return {};
  size_t length = last + 1;
  // Drop the separator itself unless it is the root's: "C:\" and a leading
  // "\" or "\\" keep theirs.
  if (last > 0 && IsSeparator(destination[last]) && !IsSeparator(destination[last - 1]) &&
      destination[last - 1] != ':') {
    length = last;
  }
  return std::string(destination.substr(0, length));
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
