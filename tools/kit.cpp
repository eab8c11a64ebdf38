#include "tools/kit.h"

#include "system/file.h"
#include "system/os_basics.h"
#include "system/path.h"

namespace zipsetup::tool {

namespace {

std::string Join(std::string_view folder, std::string_view name) {
  return JoinWithSeparator(folder, name, NativeSeparator());
}

}  // namespace

std::vector<std::string> KitFolders(std::string_view executable) {
  const std::string own = ParentFolder(executable);
  if (own.empty()) return {};
  std::vector<std::string> folders;
  // "/opt/zipsetup/bin/zipsetup" looks in "/opt/zipsetup/share/zipsetup": the
  // parent is spelt out rather than left as "bin/..", so a message names the
  // folder a user would look in. The root has no parent of its own.
  const std::string prefix = ParentFolder(own);
  if (!prefix.empty() && prefix != own) {
    folders.push_back(Join(Join(prefix, "share"), "zipsetup"));
  }
  folders.push_back(own);
  return folders;
}

KitPart FindKitPart(const std::vector<std::string>& folders, std::string_view name) {
  KitPart part;
  for (const std::string& folder : folders) {
    part.looked_in.push_back(Join(folder, name));
    if (FileExists(part.looked_in.back())) {
      part.path = part.looked_in.back();
      break;
    }
  }
  return part;
}

std::string PlacesLookedIn(const std::vector<std::string>& paths) {
  // Only when the system would not say where the tool itself lies.
  if (paths.empty()) return "nowhere: the folder of zipsetup itself is unknown";
  std::string text;
  for (size_t i = 0; i < paths.size(); ++i) {
    if (i > 0) text += i + 1 == paths.size() ? " or " : ", ";
    text += "\"" + paths[i] + "\"";
  }
  return text;
}

}  // namespace zipsetup::tool
