#ifdef __linux__
#include <sched.h>
#endif

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "system/thread.h"

namespace zipsetup {

struct Mutex::Native {
  std::mutex mutex;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() { native_->mutex.lock(); }
void Mutex::Unlock() { native_->mutex.unlock(); }

struct ConditionVariable::Native {
  std::condition_variable_any cv;
};

ConditionVariable::ConditionVariable() : native_(std::make_unique<Native>()) {}
ConditionVariable::~ConditionVariable() = default;
void ConditionVariable::Wait(Mutex& mutex) { native_->cv.wait(mutex.native_->mutex); }
void ConditionVariable::NotifyAll() { native_->cv.notify_all(); }
void ConditionVariable::NotifyOne() { native_->cv.notify_one(); }

struct Thread::Native {
  std::thread thread;
};

Thread::Thread(std::function<void()> body) : native_(std::make_unique<Native>()) {
  native_->thread = std::thread(std::move(body));
}

Thread::~Thread() { native_->thread.join(); }

unsigned ProcessorCount() {
  // The processors this process may run on (a container or `taskset` gives
  // it fewer than the machine has); all of them where that cannot be told.
#ifdef __linux__
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
    const int n = CPU_COUNT(&allowed);
    if (n > 0) return static_cast<unsigned>(n);
  }
#endif
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace zipsetup
