// Internal: bytes written once and read back in order, for the package
// writer's compressed entries. They stay in memory up to a limit; beyond it
// they go to a temporary file that vanishes when the buffer does, so a large
// entry is compressed once without its whole output in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "system/file.h"

namespace zipsetup {

class SpillBuffer {
 public:
  // Holds up to `memory_limit` bytes in memory before it turns to a file.
  explicit SpillBuffer(size_t memory_limit) : memory_limit_(memory_limit) {}
  SpillBuffer(SpillBuffer&&) = default;
  SpillBuffer& operator=(SpillBuffer&&) = default;

  // Adds `size` bytes at the end. Throws FileError when the temporary file
  // cannot be made or written; the buffer is of no use then.
  void Append(const unsigned char* data, size_t size);
  uint64_t size() const { return size_; }
  bool InFile() const { return file_.IsOpen(); }

  // Starts reading from the first byte. Fails when the file cannot seek.
  FileStatus Rewind();
  // The next up to `size` bytes into `buffer`: their count, 0 at the end.
  // Fails when the file cannot be read.
  FileResult<size_t> Read(unsigned char* buffer, size_t size);

 private:
  size_t memory_limit_;
  std::string memory_;  // the bytes while they fit the limit
  File file_;           // all of them once they did not
  uint64_t size_ = 0;
  size_t read_at_ = 0;  // in `memory_`
};

}  // namespace zipsetup
