#include "package/block_worker.h"

#include <utility>

namespace zipsetup {

BlockWorker::~BlockWorker() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void BlockWorker::Post(std::function<void()> job) {
  if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    pending_ = true;
  }
  cv_.notify_all();
}

void BlockWorker::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  cv_.wait(lock, [this] { return !pending_; });
}

void BlockWorker::Loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [this] { return pending_ || quit_; });
    if (quit_) return;
    std::function<void()> job = std::move(job_);
    lock.unlock();
    job();  // jobs do not throw: they record their outcome
    lock.lock();
    pending_ = false;
    cv_.notify_all();
  }
}

}  // namespace zipsetup
