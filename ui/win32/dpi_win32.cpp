#include "ui/win32/dpi_win32.h"

#include "system/win32/services_win32.h"
#include "system/win32/system_library_win32.h"
#include "ui/scale.h"

namespace zipsetup::ui::win32 {
namespace {

using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
using SystemParametersInfoForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
using GetSystemMetricsForDpiFn = int(WINAPI*)(int, UINT);
// shcore.dll (Windows 8.1): GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y).
using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
constexpr int kEffectiveDpi = 0;

// A function of user32, which every GUI program has loaded; null where this
// Windows lacks it.
template <typename Fn>
Fn User32Function(const char* name) {
  return reinterpret_cast<Fn>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

// The scale of the whole system, which every Windows tells; it changes only
// when the user signs in again, so it is read once.
int SystemDpi() {
  static const int system_dpi = [] {
    const HDC screen = ::GetDC(nullptr);
    const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
    if (screen) ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : kDesignDpi;
  }();
  return system_dpi;
}

int MonitorDpi(HWND window) {
  // Loaded once from the system folder and kept: never unloaded by us.
  static const GetDpiForMonitorFn get_dpi_for_monitor =
      zipsetup::win32::LookUpFunction<GetDpiForMonitorFn>(
          zipsetup::win32::LoadSystemLibrary(L"shcore.dll").release(), "GetDpiForMonitor");
  if (!get_dpi_for_monitor) return 0;
  UINT x = 0, y = 0;
  const HMONITOR monitor = ::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST);
  if (FAILED(get_dpi_for_monitor(monitor, kEffectiveDpi, &x, &y))) return 0;
  return static_cast<int>(y);
}

}  // namespace

int WindowDpi(HWND window) {
  static const auto get_dpi_for_window = User32Function<GetDpiForWindowFn>("GetDpiForWindow");
  if (get_dpi_for_window) {
    if (const UINT dpi = get_dpi_for_window(window)) return static_cast<int>(dpi);
  }
  if (const int dpi = MonitorDpi(window)) return dpi;
  return SystemDpi();
}

bool MessageFontForDpi(int dpi, LOGFONTW& font) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  // At the system's own scale (the common case) the plain call answers.
  const int system_dpi = SystemDpi();
  static const auto for_dpi =
      User32Function<SystemParametersInfoForDpiFn>("SystemParametersInfoForDpi");
  if (dpi != system_dpi && for_dpi &&
      for_dpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, static_cast<UINT>(dpi))) {
    font = metrics.lfMessageFont;
    return true;
  }
  if (!::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return false;
  font = metrics.lfMessageFont;
  // The system gives its metrics at its own scale: bring the height to ours.
  if (dpi != system_dpi) font.lfHeight = ::MulDiv(font.lfHeight, dpi, system_dpi);
  return true;
}

int SystemMetricForDpi(int index, int dpi) {
  const int system_dpi = SystemDpi();
  if (dpi == system_dpi) return ::GetSystemMetrics(index);
  static const auto for_dpi = User32Function<GetSystemMetricsForDpiFn>("GetSystemMetricsForDpi");
  if (for_dpi) return for_dpi(index, static_cast<UINT>(dpi));
  return ::MulDiv(::GetSystemMetrics(index), dpi, system_dpi);
}

}  // namespace zipsetup::ui::win32
