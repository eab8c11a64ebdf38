#include "system/folder.h"

#include "system/text.h"

namespace zipsetup {

Removal Folder::RemoveContents() const {
  std::vector<std::string> names;
  try {
    names = List();
  } catch (const FileError& error) {
    return RemovalOfSystemError(error.code());
  }
  for (const std::string& name : names) {
    if (const Removal removal = RemoveTree(name); removal != Removal::kRemoved) return removal;
  }
  return Removal::kRemoved;
}

void ReplaceFile(const Folder& folder, std::string_view name, std::string_view bytes) {
  const std::string temp = std::string(name) + ".~zs" + RandomName(8);
  File file = folder.CreateNewFile(temp);
  const FileStatus written = file.Write(bytes.data(), bytes.size());
  const FileStatus closed = file.Close();
  if (!written || !closed) {
    folder.RemoveFile(temp);
    written.ThrowIfFailed();
    closed.ThrowIfFailed();
  }
  if (!folder.Rename(temp, name, Replace::kYes)) {
    folder.RemoveFile(temp);
    throw FileError("cannot replace \"" + folder.PathOf(name) + "\"");
  }
}

}  // namespace zipsetup
