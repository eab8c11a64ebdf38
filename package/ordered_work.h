// Internal: jobs 0 to count-1 run on a few worker threads, ahead of a caller
// that takes their results in order. At most `ahead` jobs beyond the one
// taken last run or wait to be taken, so what their results hold stays
// bounded however many jobs there are.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "system/thread.h"

namespace zipsetup {

class OrderedWork {
 public:
  // Runs job `index` on the worker numbered `worker` (from 0, below the
  // worker count): each worker runs one job at a time, so per-worker state
  // needs no lock. What a job throws is handed to the caller by Take.
  using Job = std::function<void(unsigned worker, size_t index)>;

  // Starts up to `workers` threads (none when it is 1 or less, or when no
  // thread can be started: Take then runs each job itself, as worker 0).
  OrderedWork(size_t count, unsigned workers, size_t ahead, Job job);
  // Lets no further job start and waits for the running ones.
  ~OrderedWork();
  OrderedWork(const OrderedWork&) = delete;
  OrderedWork& operator=(const OrderedWork&) = delete;

  // Waits for job `index` to end, the indexes taken in order from 0, and
  // frees the slot of the job taken before it. Rethrows what the job threw.
  void Take(size_t index);
  // How many threads run the jobs (0: the caller does).
  size_t ThreadCount() const { return threads_.size(); }

 private:
  void Run(unsigned worker);

  const size_t count_;
  const size_t ahead_;
  const Job job_;
  Mutex mutex_;
  ConditionVariable changed_;
  size_t next_ = 0;   // the next job to start
  size_t taken_ = 0;  // the job taken last; those before it are done with
  bool quit_ = false;
  std::vector<char> done_;
  std::vector<std::exception_ptr> errors_;
  std::vector<std::unique_ptr<Thread>> threads_;
};

}  // namespace zipsetup
