// Where the window's mouse input goes. The graphic controls have no windows of
// their own, so the form's window hands every press, move and release to this
// router, in form client coordinates, and it picks the control:
//
// - The target of an event is the topmost visible, enabled graphic control
//   under the pointer that listens to the mouse (has any mouse or click
//   handler). A control without handlers lets the event through to what lies
//   below it; when nothing takes it, the form's own handlers get it.
// - A press captures: moves and the first release after it go to the pressed
//   target, wherever the pointer is. on_click follows a left press and left
//   release on the same control when the release lies inside that control.
// - Hover: the target under the pointer gets on_mouse_enter when the pointer
//   reaches it and on_mouse_leave when the pointer goes to another target or
//   leaves the window. While the mouse is captured, hover does not change.
//
// Handlers may change the form (move it, hide controls, open message boxes):
// the router reads the form anew at every event.
#pragma once

#include "ui/controls.h"
#include "ui/form.h"

namespace zipsetup::ui::win32 {

class MouseRouter {
 public:
  explicit MouseRouter(Form& form) : form_(form) {}

  void Press(MouseButton button, int x, int y);
  void Move(int x, int y);
  void Release(MouseButton button, int x, int y);
  // The pointer left the form's own surface (out of the window, or onto a
  // windowed control).
  void Leave();
  // The capture was taken away (a message box opened, the window lost it):
  // the pressed control gets no release.
  void CancelCapture();

  bool captured() const { return captured_; }
  // The control that would receive an event at (x, y); null for the form.
  Control* TargetAt(int x, int y) const;
  // The cursor to show at (x, y): the captured control's while captured.
  Cursor CursorAt(int x, int y) const;
  Control* hovered() const { return hovered_; }

 private:
  void UpdateHover(Control* now);
  bool InForm(const Control* control) const;

  Form& form_;
  bool captured_ = false;
  Control* pressed_ = nullptr;  // null with captured_ set: the form itself
  MouseButton pressed_button_ = MouseButton::kLeft;
  Control* hovered_ = nullptr;
};

// A graphic control that listens to the mouse: visible, enabled, with a handler.
bool TakesMouse(const Control& control);

}  // namespace zipsetup::ui::win32
