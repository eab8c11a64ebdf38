#include "package/ordered_work.h"

#include <utility>

namespace zipsetup {

OrderedWork::OrderedWork(size_t count, unsigned workers, size_t ahead, Job job)
    : count_(count),
      ahead_(ahead < 1 ? 1 : ahead),
      job_(std::move(job)),
      done_(count),
      errors_(count) {
  if (workers <= 1 || count <= 1) return;
  for (unsigned w = 0; w < workers; ++w) {
    try {
      threads_.push_back(std::make_unique<Thread>([this, w] { Run(w); }));
    } catch (const Error&) {
      break;  // fewer threads do the same work, and none leaves it to Take
    }
  }
}

OrderedWork::~OrderedWork() {
  {
    MutexLock lock(mutex_);
    quit_ = true;
  }
  changed_.NotifyAll();
  threads_.clear();  // each Thread waits for its own
}

void OrderedWork::Run(unsigned worker) {
  MutexLock lock(mutex_);
  for (;;) {
    while (!quit_ && next_ < count_ && next_ >= taken_ + ahead_) changed_.Wait(mutex_);
    if (quit_ || next_ >= count_) return;
    const size_t index = next_++;
    std::exception_ptr error;
    mutex_.Unlock();
    try {
      job_(worker, index);
    } catch (...) {
      error = std::current_exception();
    }
    mutex_.Lock();
    done_[index] = 1;
    errors_[index] = std::move(error);
    changed_.NotifyAll();
  }
}

void OrderedWork::Take(size_t index) {
  if (threads_.empty()) {
    job_(0, index);
    return;
  }
  std::exception_ptr error;
  {
    MutexLock lock(mutex_);
    taken_ = index;
    changed_.NotifyAll();
    while (!done_[index]) changed_.Wait(mutex_);
    error = std::move(errors_[index]);
  }
  if (error) std::rethrow_exception(error);
}

}  // namespace zipsetup
