// GoogleTest's porting header for our Windows trees, found before the one it
// ships with. Their compilers (the Win32 thread model) have a C++ library
// without std::mutex and std::condition_variable, of which GoogleTest makes
// its Notification; this one waits on a Win32 event instead.
#pragma once

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace testing::internal {

class Notification {
 public:
  Notification() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  ~Notification() { ::CloseHandle(event_); }
  Notification(const Notification&) = delete;
  Notification& operator=(const Notification&) = delete;

  void Notify() { ::SetEvent(event_); }
  void WaitForNotification() { ::WaitForSingleObject(event_, INFINITE); }

 private:
  HANDLE event_;  // manual reset: once notified, every wait returns
};

}  // namespace testing::internal

#define GTEST_HAS_NOTIFICATION_ 1
#endif  // _WIN32
