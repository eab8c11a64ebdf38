#include "system/file.h"

namespace zipsetup {

PendingFile::~PendingFile() {
  if (committed_) return;
  const std::string path = file_.path();
  file_.Close();
  DeleteFileAt(path);
}

void PendingFile::Commit() {
  if (!file_.Close()) throw file_.Failure();
  committed_ = true;
}

}  // namespace zipsetup
