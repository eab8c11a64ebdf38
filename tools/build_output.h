// Where `zipsetup build` writes: a new file beside OUTPUT, renamed over it
// only when the whole package is written. So a build that fails (a source
// file that cannot be read or changes, a full disk) leaves an earlier OUTPUT,
// a released setup, exactly as it was.
#pragma once

#include <string>

#include "system/file.h"
#include "system/folder.h"

namespace zipsetup::tool {

class BuildOutput {
 public:
  // Checks `output` before anything is built: its folder must exist, and
  // `output` must be missing or a plain file (not a folder, a link or a
  // device), and not the file `stub` (when not empty) under any name. Throws
  // FileError saying what is wrong; nothing is created then.
  explicit BuildOutput(const std::string& output, const std::string& stub);
  BuildOutput(const BuildOutput&) = delete;
  BuildOutput& operator=(const BuildOutput&) = delete;
  // Removes the new file unless Commit succeeded.
  ~BuildOutput();

  // The folder that will hold `output`.
  FileIdentity FolderIdentity() const { return folder_.Identity(); }

  // Creates the new file beside `output` (exclusively, under a random name)
  // and gives it for writing. Throws FileError.
  File& Begin();
  // Closes the new file and renames it over `output`. Throws FileError; the
  // new file is removed then and `output` stays as it was.
  void Commit();

 private:
  void Discard();

  std::string output_;
  Folder folder_;
  std::string name_;  // of `output` in folder_
  std::string temp_;  // of the new file in folder_; empty when there is none
  File file_;
  FileIdentity ours_;  // of the new file, taken before it is closed
};

}  // namespace zipsetup::tool
