// Apart from FileStatus, so that a program that keeps no file pending (the
// setup, the uninstaller) carries none of it.
#include "system/file.h"

namespace zipsetup {

PendingFile::~PendingFile() {
  if (committed_) return;
  const std::string path = file_.path();
  // Removed, so whatever closing reports no longer matters.
  static_cast<void>(file_.Close());
  DeleteFileAt(path);
}

void PendingFile::Commit() {
  file_.Close().ThrowIfFailed();
  committed_ = true;
}

}  // namespace zipsetup
