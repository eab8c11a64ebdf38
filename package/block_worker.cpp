#include "package/block_worker.h"

#include <utility>

namespace zipsetup {

BlockWorker::~BlockWorker() {
  if (!thread_) return;
  {
    const MutexLock lock(mutex_);
    quit_ = true;
    changed_.NotifyAll();
  }
  thread_.reset();  // joins
}

void BlockWorker::Post(std::function<void()> job) {
  if (!thread_) thread_ = std::make_unique<Thread>([this] { Loop(); });
  const MutexLock lock(mutex_);
  job_ = std::move(job);
  pending_ = true;
  changed_.NotifyAll();
}

void BlockWorker::Wait() {
  const MutexLock lock(mutex_);
  while (pending_) changed_.Wait(mutex_);
}

void BlockWorker::Loop() {
  for (;;) {
    std::function<void()> job;
    {
      const MutexLock lock(mutex_);
      while (!pending_ && !quit_) changed_.Wait(mutex_);
      if (quit_) return;
      job = std::move(job_);
    }
    job();  // jobs do not throw: they record their outcome
    const MutexLock lock(mutex_);
    pending_ = false;
    changed_.NotifyAll();
  }
}

}  // namespace zipsetup
