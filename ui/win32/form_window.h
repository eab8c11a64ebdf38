// The native window of one Form: a frameless popup that paints the graphic
// controls from a back buffer, hosts the windowed controls as child windows,
// keeps both sides of every control in step, and hands mouse input to the
// MouseRouter.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "system/win32/unique_handle.h"
#include "ui/form.h"
#include "ui/win32/font_cache.h"
#include "ui/win32/mouse_router.h"
#include "ui/win32/painter.h"

namespace zipsetup::ui::win32 {

class FormWindow {
 public:
  // Called with an error that a handler raised inside the window's message
  // handling; the window goes on.
  using ErrorReport = std::function<void(const std::exception&)>;

  // Creates the window, hidden, with all windowed controls, and sizes the
  // auto-size labels. Throws std::runtime_error naming the failed call.
  FormWindow(Form& form, HINSTANCE instance, ErrorReport report);
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;
  ~FormWindow();

  HWND hwnd() const { return window_.get(); }
  // Centres the window on the screen's work area, shows and activates it, and
  // gives the first focus.
  void Show();
  // The child window of a windowed control; null for graphic controls.
  HWND ChildWindow(const Control& control) const;
  // Repaints the whole form into the back buffer and gives the colour at client
  // (x, y) as 0xRRGGBB.
  uint32_t RenderedPixel(int x, int y);
  MouseRouter& router() { return router_; }
  // While `reason` is not empty the window refuses the end of the session
  // (logoff, shutdown) and the system shows the reason.
  void SetShutdownBlock(const std::string& reason);

 private:
  struct Child {
    Control* control;
    zipsetup::win32::UniqueWindow window;
    std::vector<std::string> items;  // the combo box list as last given to the window
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);

  void CreateChildren();
  void SyncChild(Child& child);
  void OnControlChanged(Control& control);
  void OnBoundsChanged();
  void OnCommand(WORD id, WORD code);
  bool SetCursorFor(HWND under, WORD hit);
  void Paint();
  void FitLabel(Label& label);
  // A check box grows to show its whole caption in the system's font, which
  // may be wider than the one its layout was made with; it never shrinks.
  void WidenToCaption(CheckBox& box);
  Child* ChildOfWindow(HWND window);

  Form& form_;
  ErrorReport report_;
  FontCache fonts_;
  MouseRouter router_;
  std::unique_ptr<BackBuffer> buffer_;
  zipsetup::win32::UniqueGdiObject background_brush_;
  std::map<const Control*, RECT> painted_;  // where each graphic control was last drawn
  bool tracking_leave_ = false;
  bool releasing_capture_ = false;
  bool moving_ = false;
  HWND focus_before_deactivate_ = nullptr;
  bool blocking_shutdown_ = false;
  // The children are declared last so they go before their parent window.
  zipsetup::win32::UniqueWindow window_;
  std::vector<Child> children_;
};

}  // namespace zipsetup::ui::win32
