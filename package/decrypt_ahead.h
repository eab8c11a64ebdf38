// Internal: one item's stored data read and decrypted on a thread of its
// own, a few blocks ahead of the lane that decompresses and writes it.
// ZipCrypto's keys form one long chain of dependent steps, about as slow as
// inflating: a large item alone in a lane would otherwise keep one core busy
// with both while the others wait. The blocks in flight are bounded, so the
// memory does not grow with the item.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "package/zip_crypto.h"
#include "system/file.h"
#include "system/thread.h"

namespace zipsetup {

class DecryptAhead {
 public:
  // A decrypted block, valid until the next call of Next.
  struct Block {
    const unsigned char* data = nullptr;
    size_t size = 0;  // 0: the data is over, or could not be read (failed())
  };

  // Starts reading `size` bytes at `at` of `package` (a handle of its own,
  // which no other thread uses) and decrypting them with `keys`. Throws Error
  // when the thread cannot be started.
  DecryptAhead(File package, int64_t at, int64_t size, const ZipCryptoKeys& keys);
  ~DecryptAhead();  // stops reading and waits for the thread
  DecryptAhead(const DecryptAhead&) = delete;
  DecryptAhead& operator=(const DecryptAhead&) = delete;

  // Gives the previous block back and waits for the next one.
  Block Next();
  // Whether Next would return at once.
  bool Ready();
  // Whether reading the data failed (Next then gave an empty block).
  bool failed();

 private:
  void Run();

  File package_;
  int64_t at_;
  int64_t left_;
  ZipCryptoKeys keys_;
  Mutex mutex_;
  ConditionVariable changed_;
  // A ring of blocks: the thread fills the slot after the last filled one,
  // the lane takes them in order.
  std::vector<std::vector<unsigned char>> slots_;
  std::vector<size_t> sizes_;
  size_t first_ = 0;      // the oldest filled slot: the one the lane takes (or holds) now
  size_t filled_ = 0;     // slots filled and not given back, the held one included
  bool holding_ = false;  // the lane holds the slot at first_
  bool over_ = false;     // the thread has read everything it will
  bool failed_ = false;
  bool quit_ = false;
  std::unique_ptr<Thread> thread_;  // last: started once the rest is there
};

}  // namespace zipsetup
