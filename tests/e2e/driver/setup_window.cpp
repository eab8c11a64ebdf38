/*
 * Keeps the one window handle that the steps share, and converts between its client coordinates
 * and the screen's. UseWindow has to come first: whatever measures or converts goes through
 * Window(), which throws when the handle is unset or its window has been destroyed.
 */
#include "tests/e2e/driver/setup_window.h"

#include "tests/e2e/driver/output.h"

namespace driver {

namespace {

HWND g_window = nullptr;

}  // namespace

void UseWindow(HWND window) { g_window = window; }

HWND CurrentWindow() { return g_window; }

HWND Window() {
  if (!g_window || !IsWindow(g_window)) Fail("no setup window (use wait-window first)");
  return g_window;
}

RECT WindowRect() {
  RECT r;
  GetWindowRect(Window(), &r);
  return r;
}

std::string PositionLine() {
  const RECT r = WindowRect();
  return "window " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
         std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top);
}

POINT ScreenPoint(int x, int y) {
  POINT at{x, y};
  ClientToScreen(Window(), &at);
  return at;
}

POINT ClientPoint(POINT screen) {
  ScreenToClient(Window(), &screen);
  return screen;
}

}  // namespace driver
