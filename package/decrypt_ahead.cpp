#include "package/decrypt_ahead.h"

#include <algorithm>
#include <utility>

namespace zipsetup {

namespace {

// Four blocks of 128 KiB in flight: the lane seldom waits (larger blocks
// measured no faster), a cancelled item stops after at most half a megabyte
// read in vain, and a lane reading ahead holds little more than a zstd
// window's buffers beside it.
constexpr size_t kSlots = 4;
constexpr size_t kSlotSize = 128 * 1024;

}  // namespace

DecryptAhead::DecryptAhead(File package, int64_t at, int64_t size, const ZipCryptoKeys& keys)
    : package_(std::move(package)),
      at_(at),
      left_(size),
      keys_(keys),
      slots_(kSlots, std::vector<unsigned char>(kSlotSize)),
      sizes_(kSlots, 0) {
  thread_ = std::make_unique<Thread>([this] { Run(); });
}

DecryptAhead::~DecryptAhead() {
  {
    MutexLock lock(mutex_);
    quit_ = true;
    changed_.NotifyAll();
  }
  thread_.reset();  // joins
}

DecryptAhead::Block DecryptAhead::Next() {
  MutexLock lock(mutex_);
  if (holding_) {
    holding_ = false;
    first_ = (first_ + 1) % kSlots;
    --filled_;
    changed_.NotifyAll();
  }
  while (filled_ == 0 && !over_) changed_.Wait(mutex_);
  if (filled_ == 0) return {};
  holding_ = true;
  return {slots_[first_].data(), sizes_[first_]};
}

bool DecryptAhead::Ready() {
  MutexLock lock(mutex_);
  // The held block goes back first, so one more must be there.
  return over_ || filled_ > (holding_ ? 1u : 0u);
}

bool DecryptAhead::failed() {
  MutexLock lock(mutex_);
  return failed_;
}

void DecryptAhead::Run() {
  for (;;) {
    size_t slot = 0;
    {
      MutexLock lock(mutex_);
      while (filled_ == kSlots && !quit_) changed_.Wait(mutex_);
      if (quit_ || left_ == 0) {
        over_ = true;
        changed_.NotifyAll();
        return;
      }
      slot = (first_ + filled_) % kSlots;
    }
    // Only this thread touches the free slot, the handle and the keys.
    const size_t size = static_cast<size_t>(std::min<int64_t>(left_, kSlotSize));
    const bool read = static_cast<bool>(package_.ReadAt(at_, slots_[slot].data(), size));
    if (read) keys_.Decrypt(slots_[slot].data(), size);
    MutexLock lock(mutex_);
    if (!read) {
      failed_ = true;
      over_ = true;
      changed_.NotifyAll();
      return;
    }
    at_ += static_cast<int64_t>(size);
    left_ -= static_cast<int64_t>(size);
    sizes_[slot] = size;
    ++filled_;
    changed_.NotifyAll();
  }
}

}  // namespace zipsetup
