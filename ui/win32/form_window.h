// The native window of one Form: a frameless popup that paints the graphic
// controls from a back buffer, hosts the windowed controls as child windows
// (native_controls.h) and the painted controls that a user must reach as
// stand-ins (stand_in.h), keeps both sides of every control in step, hands
// mouse input to the MouseRouter, and lays the form out for the display's
// scale.
#pragma once

#include <windows.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "system/error.h"
#include "system/win32/unique_handle.h"
#include "ui/form.h"
#include "ui/win32/font_cache.h"
#include "ui/win32/mouse_router.h"
#include "ui/win32/native_controls.h"
#include "ui/win32/painter.h"

namespace zipsetup::ui::win32 {

class FormWindow {
 public:
  // Called with an error that a handler raised inside the window's message
  // handling; the window goes on.
  using ErrorReport = std::function<void(const std::exception&)>;

  // Creates the window, hidden, lays the form out for the scale of the
  // display it is on, creates the windowed controls and the stand-ins, and
  // sizes the auto-size labels. Throws Error naming the failed call.
  FormWindow(Form& form, HINSTANCE instance, ErrorReport report);
  FormWindow(const FormWindow&) = delete;
  FormWindow& operator=(const FormWindow&) = delete;
  ~FormWindow();

  HWND hwnd() const { return window_.get(); }
  // Centres the window on the screen's work area, shows and activates it, and
  // gives the first focus.
  void Show();
  // The child window of a windowed control, or the stand-in of a painted
  // one; null for a control that has neither.
  HWND ChildWindow(const Control& control) const;
  // The control whose window has the keyboard focus; null when none has.
  Control* FocusedControl() const;
  // Repaints the whole form into the back buffer and gives the colour at client
  // (x, y) as 0xRRGGBB.
  uint32_t RenderedPixel(int x, int y);
  MouseRouter& router() { return router_; }
  // While `reason` is not empty the window refuses the end of the session
  // (logoff, shutdown) and the system shows the reason.
  void SetShutdownBlock(const std::string& reason);

  // The keys the form answers before the dialog manager sees them: Tab and
  // Shift+Tab through every tab stop (the painted ones too), Enter (the
  // focused button, else the form's accept) and Esc (the form's cancel); the
  // folder box keeps Enter and Esc while its list is open. True when the
  // message was one of them and has been handled.
  bool HandleDialogKey(const MSG& message);

 private:
  // A windowed control's window, or a painted control's stand-in.
  struct Child {
    Control* control;
    zipsetup::win32::UniqueWindow window;
    std::unique_ptr<NativeControl> native;  // a windowed control's side; null for a stand-in
    RECT placed{};                          // a stand-in's place in the form's client area
    bool stand_in() const { return !native; }
  };

  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK StandInProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT HandleStandIn(Child& child, UINT message, WPARAM wparam, LPARAM lparam);
  // Runs `step`; an error it raises goes to the error report.
  template <typename Step>
  void Guarded(Step step) {
    try {
      step();
    } catch (const std::exception& error) {
      if (report_) report_(error);
    } catch (...) {
      if (report_) report_(Error("Unknown error in a window handler"));
    }
  }

  // Detaches this object from its windows, so the messages of their
  // destruction reach no half-destroyed object.
  void Unhook();
  void CreateChildren();
  void CreateStandIns(HINSTANCE instance);
  // What the windowed controls' windows need of this one now.
  NativeContext Context() const;
  void SyncStandIn(Child& child);
  void OnControlChanged(Control& control);
  RECT& PaintedRect(const Control& control);
  void OnBoundsChanged();
  // The window moved to a display of another scale: fonts, layout and size
  // follow, at the place the system suggests.
  void OnDpiChanged(int dpi, const RECT& suggested);
  void OnCommand(WORD id, WORD code);
  bool SetCursorFor(HWND under, WORD hit);
  void Paint();
  void PaintStandIn(Child& child);
  // Marks `area` of the client for repainting, in the form and in every
  // stand-in over it.
  void Invalidate(const RECT& area);
  void MoveFocus(bool backwards);
  // The painted control whose stand-in has the focus; null otherwise.
  const Control* FocusedPainted() const;
  // True while the folder box's list is open (it then takes Enter and Esc).
  bool ListDropped() const;
  Child* ChildOfWindow(HWND window);
  const Child* ChildOfWindow(HWND window) const;

  Form& form_;
  ErrorReport report_;
  std::unique_ptr<FontCache> fonts_;
  MouseRouter router_;
  std::unique_ptr<BackBuffer> buffer_;
  zipsetup::win32::UniqueGdiObject background_brush_;
  // Where each graphic control was last drawn, in the form's order (a
  // vector: a map's tree code would cost the program more than the search).
  std::vector<std::pair<const Control*, RECT>> painted_;
  bool tracking_leave_ = false;
  bool releasing_capture_ = false;
  bool moving_ = false;
  bool space_down_ = false;  // Space went down on the focused stand-in
  HWND focus_before_deactivate_ = nullptr;
  bool blocking_shutdown_ = false;
  // The children are declared last so they go before their parent window.
  zipsetup::win32::UniqueWindow window_;
  std::vector<Child> children_;
};

}  // namespace zipsetup::ui::win32
