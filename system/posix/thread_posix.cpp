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

struct Thread::Native {
  std::thread thread;
};

Thread::Thread(std::function<void()> body) : native_(std::make_unique<Native>()) {
  native_->thread = std::thread(std::move(body));
}

Thread::~Thread() { native_->thread.join(); }

unsigned ProcessorCount() {
  const unsigned n = std::thread::hardware_concurrency();
  return n == 0 ? 1 : n;
}

}  // namespace zipsetup
