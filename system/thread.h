// Threads, a mutex and a condition variable, with one implementation per
// platform: on Windows the system's own (threads, slim reader/writer locks,
// condition variables), so the setup program carries no threads library;
// elsewhere the standard library's.
#pragma once

#include <functional>
#include <memory>

#include "system/error.h"

namespace zipsetup {

class Mutex {
 public:
  Mutex();
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void Lock();
  void Unlock();

 private:
  friend class ConditionVariable;
  struct Native;
  std::unique_ptr<Native> native_;
};

// Holds a mutex for as long as it lives.
class MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) : mutex_(mutex) { mutex_.Lock(); }
  ~MutexLock() { mutex_.Unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

class ConditionVariable {
 public:
  ConditionVariable();
  ~ConditionVariable();
  ConditionVariable(const ConditionVariable&) = delete;
  ConditionVariable& operator=(const ConditionVariable&) = delete;
  // Releases `mutex` (held by the caller) while waiting; holds it again on
  // return. May return without a notification: wait in a loop on the state.
  void Wait(Mutex& mutex);
  void NotifyAll();
  void NotifyOne();  // wakes one waiter, if any

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

// Runs `body` on a thread of its own; the destructor waits for it to end.
// Throws Error when the thread cannot be started.
class Thread {
 public:
  explicit Thread(std::function<void()> body);
  ~Thread();
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

 private:
  struct Native;
  std::unique_ptr<Native> native_;
};

// How many threads can run at once on this machine (at least 1).
unsigned ProcessorCount();

}  // namespace zipsetup
