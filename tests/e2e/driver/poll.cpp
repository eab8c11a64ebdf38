/*
 * The condition is tested before the clock, so even a wait of zero tries it once.
 */
#include "tests/e2e/driver/poll.h"

#include <windows.h>

namespace driver {

bool Poll(int ms, const std::function<bool()>& found) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    if (found()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

}  // namespace driver
