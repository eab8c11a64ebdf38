#include "system/file.h"

namespace zipsetup {

FileStatus::FileStatus(FileFailure failure) : failure_(new FileFailure(std::move(failure))) {}

FileStatus::~FileStatus() { delete failure_; }

void FileStatus::ThrowIfFailed() const {
  if (failure_) throw FileError(*failure_);
}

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
