#include "system/file.h"

namespace zipsetup {

FileStatus::FileStatus(FileFailure failure) : failure_(new FileFailure(std::move(failure))) {}

FileStatus::~FileStatus() { delete failure_; }

void FileStatus::ThrowIfFailed() const {
  if (failure_) throw FileError(*failure_);
}

}  // namespace zipsetup
