// Internal: one helper thread that runs one job at a time, so the reader can
// read and decrypt the next block of an item while the calling thread
// inflates and writes the current one. Events and every other part of the
// extraction stay on the calling thread.
#pragma once

#include <functional>
#include <memory>

#include "system/thread.h"

namespace zipsetup {

class BlockWorker {
 public:
  BlockWorker() = default;
  BlockWorker(const BlockWorker&) = delete;
  BlockWorker& operator=(const BlockWorker&) = delete;
  ~BlockWorker();

  // Starts `job` on the helper thread (started on first use). At most one job
  // is pending: call Wait() before the next Post().
  void Post(std::function<void()> job);
  // Returns once the posted job (if any) has finished.
  void Wait();

 private:
  void Loop();

  Mutex mutex_;
  ConditionVariable changed_;
  std::function<void()> job_;
  bool pending_ = false;
  bool quit_ = false;
  std::unique_ptr<Thread> thread_;  // last: joined before the rest goes
};

}  // namespace zipsetup
