// Names for temporary files and folders, apart from the other path
// functions: the setup itself makes none.
#include "system/os_basics.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

std::string TempFileName(std::string_view extension, std::string_view folder,
                         std::string_view prefix, std::string_view suffix, int length) {
  std::string dir(folder);
  if (dir.empty()) {
    dir = EnvironmentText("TEMP");
    if (dir.empty()) dir = EnvironmentText("TMP");
    if (!dir.empty() && dir.back() != '\\') dir += '\\';
  }
  std::string name(prefix);
  name += RandomName(length);
  name += suffix;
  std::string path = JoinPath(dir, name);
  if (!extension.empty()) path = JoinWithSeparator(path, extension, '.');
  return path;
}

}  // namespace zipsetup
