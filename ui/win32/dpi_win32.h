// The display scale as this Windows can tell it. The per-monitor functions
// came with Windows 8.1 and 10; they are looked up at run time, so the program
// still starts on older systems, where the system-wide scale answers instead.
#pragma once

#include <windows.h>

namespace zipsetup::ui::win32 {

// The dots per inch of the monitor that `window` is on (or, without the
// per-monitor functions, of the system); 96 when nothing answers.
int WindowDpi(HWND window);

// The system's message font as it is at `dpi`. False when the system gives
// no non-client metrics; `font` is then left as it was.
bool MessageFontForDpi(int dpi, LOGFONTW& font);

// GetSystemMetrics(index) at `dpi`.
int SystemMetricForDpi(int index, int dpi);

}  // namespace zipsetup::ui::win32
