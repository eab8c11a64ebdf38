#include <windows.h>
// windows.h first: the other system headers build on it.
#include <process.h>

#include <utility>

#include "system/error.h"
#include "system/thread.h"
#include "system/win32/unique_handle.h"

namespace zipsetup {

struct Mutex::Native {
  SRWLOCK lock = SRWLOCK_INIT;
};

Mutex::Mutex() : native_(std::make_unique<Native>()) {}
Mutex::~Mutex() = default;
void Mutex::Lock() { ::AcquireSRWLockExclusive(&native_->lock); }
void Mutex::Unlock() { ::ReleaseSRWLockExclusive(&native_->lock); }

struct ConditionVariable::Native {
  CONDITION_VARIABLE cv = CONDITION_VARIABLE_INIT;
};

ConditionVariable::ConditionVariable() : native_(std::make_unique<Native>()) {}
ConditionVariable::~ConditionVariable() = default;

void ConditionVariable::Wait(Mutex& mutex) {
  ::SleepConditionVariableSRW(&native_->cv, &mutex.native_->lock, INFINITE, 0);
}

void ConditionVariable::NotifyAll() { ::WakeAllConditionVariable(&native_->cv); }
void ConditionVariable::NotifyOne() { ::WakeConditionVariable(&native_->cv); }

struct Thread::Native {
  std::function<void()> body;
  win32::UniqueHandle thread;

  static unsigned __stdcall Start(void* self) {
    static_cast<Native*>(self)->body();
    return 0;
  }
};

Thread::Thread(std::function<void()> body) : native_(std::make_unique<Native>()) {
  native_->body = std::move(body);
  // Through the C runtime, which sets itself up for the new thread.
  const uintptr_t h = ::_beginthreadex(nullptr, 0, &Native::Start, native_.get(), 0, nullptr);
  if (h == 0) throw Error("cannot start a thread");
  native_->thread.reset(reinterpret_cast<HANDLE>(h));
}

Thread::~Thread() { ::WaitForSingleObject(native_->thread.get(), INFINITE); }

unsigned ProcessorCount() {
  // The processors this process may run on (a job or `start /affinity` may
  // give it fewer than the machine has), else all of them.
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    unsigned n = 0;
    for (; process != 0; process &= process - 1) ++n;
    return n;
  }
  SYSTEM_INFO info{};
  ::GetSystemInfo(&info);
  return info.dwNumberOfProcessors == 0 ? 1 : info.dwNumberOfProcessors;
}

}  // namespace zipsetup
