#include "package/spill_buffer.h"

#include <algorithm>

namespace zipsetup {

void SpillBuffer::Append(const unsigned char* data, size_t size) {
  if (!file_.IsOpen() && memory_.size() + size <= memory_limit_) {
    memory_.append(reinterpret_cast<const char*>(data), size);
    size_ += size;
    return;
  }
  if (!file_.IsOpen()) {
    File file = File::CreateTemporary();
    file.Write(memory_.data(), memory_.size()).ThrowIfFailed();
    file_ = std::move(file);
    std::string().swap(memory_);
  }
  file_.Write(data, size).ThrowIfFailed();
  size_ += size;
}

FileStatus SpillBuffer::Rewind() {
  read_at_ = 0;
  return file_.IsOpen() ? file_.Seek(0) : FileStatus();
}

FileResult<size_t> SpillBuffer::Read(unsigned char* buffer, size_t size) {
  if (file_.IsOpen()) return file_.Read(buffer, size);
  const size_t count = std::min(size, memory_.size() - read_at_);
  std::copy_n(memory_.data() + read_at_, count, buffer);
  read_at_ += count;
  return count;
}

}  // namespace zipsetup
