// The setup window that the steps steer: found by wait-window, then used by
// every step that clicks, reads or sends to it.
#pragma once

#include <windows.h>

#include <string>

namespace driver {

void UseWindow(HWND window);
HWND CurrentWindow();  // null when none was found; may have gone since
HWND Window();         // the window, or a failure when there is none (any more)

RECT WindowRect();           // in screen coordinates
std::string PositionLine();  // "window LEFT TOP WIDTH HEIGHT"

POINT ScreenPoint(int x, int y);  // from the window's client coordinates
POINT ClientPoint(POINT screen);

}  // namespace driver
