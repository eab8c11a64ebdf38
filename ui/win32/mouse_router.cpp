#include "ui/win32/mouse_router.h"

namespace zipsetup::ui::win32 {
namespace {

bool Contains(const Control& c, int x, int y) {
  return x >= c.left() && x < c.left() + c.width() && y >= c.top() && y < c.top() + c.height();
}

}  // namespace

bool TakesMouse(const Control& c) {
  if (c.IsWindowed() || !c.visible() || !c.enabled()) return false;
  return c.on_mouse_down || c.on_mouse_move || c.on_mouse_up || c.on_mouse_enter ||
         c.on_mouse_leave || c.on_click;
}

Control* MouseRouter::TargetAt(int x, int y) const {
  const auto& controls = form_.controls();
  for (auto it = controls.rbegin(); it != controls.rend(); ++it) {
    Control& c = **it;
    if (TakesMouse(c) && Contains(c, x, y)) return &c;
  }
  return nullptr;
}

bool MouseRouter::InForm(const Control* control) const {
  for (const auto& c : form_.controls()) {
    if (c.get() == control) return true;
  }
  return false;
}

Cursor MouseRouter::CursorAt(int x, int y) const {
  const Control* c = captured_ ? pressed_ : TargetAt(x, y);
  return c ? c->cursor() : Cursor::kDefault;
}

void MouseRouter::Press(MouseButton button, int x, int y) {
  if (captured_) {
    // A second button while one is held: still the pressed control's.
    if (pressed_ && pressed_->on_mouse_down) {
      pressed_->on_mouse_down(button, x - pressed_->left(), y - pressed_->top());
    } else if (!pressed_ && form_.on_mouse_down) {
      form_.on_mouse_down(button, x, y);
    }
    return;
  }
  UpdateHover(TargetAt(x, y));
  captured_ = true;
  pressed_ = TargetAt(x, y);
  pressed_button_ = button;
  if (pressed_) {
    if (pressed_->on_mouse_down)
      pressed_->on_mouse_down(button, x - pressed_->left(), y - pressed_->top());
  } else if (form_.on_mouse_down) {
    form_.on_mouse_down(button, x, y);
  }
}

void MouseRouter::Move(int x, int y) {
  if (captured_) {
    if (pressed_) {
      if (pressed_->on_mouse_move)
        pressed_->on_mouse_move(x - pressed_->left(), y - pressed_->top());
    } else if (form_.on_mouse_move) {
      form_.on_mouse_move(x, y);
    }
    return;
  }
  Control* target = TargetAt(x, y);
  UpdateHover(target);
  if (target) {
    if (target->on_mouse_move) target->on_mouse_move(x - target->left(), y - target->top());
  } else if (form_.on_mouse_move) {
    form_.on_mouse_move(x, y);
  }
}

void MouseRouter::Release(MouseButton button, int x, int y) {
  Control* target = captured_ ? pressed_ : TargetAt(x, y);
  const bool was_captured = captured_;
  const MouseButton pressed_button = pressed_button_;
  captured_ = false;
  pressed_ = nullptr;
  if (target) {
    const int cx = x - target->left();
    const int cy = y - target->top();
    const bool inside = Contains(*target, x, y);
    if (target->on_mouse_up) target->on_mouse_up(button, cx, cy);
    // The release handler may have hidden or removed the control.
    if (was_captured && button == MouseButton::kLeft && pressed_button == MouseButton::kLeft &&
        inside && InForm(target) && TakesMouse(*target) && target->on_click) {
      target->on_click();
    }
  } else if (form_.on_mouse_up) {
    form_.on_mouse_up(button, x, y);
  }
  if (!captured_) UpdateHover(TargetAt(x, y));
}

void MouseRouter::Leave() {
  if (!captured_) UpdateHover(nullptr);
}

void MouseRouter::CancelCapture() {
  captured_ = false;
  pressed_ = nullptr;
}

void MouseRouter::UpdateHover(Control* now) {
  if (now == hovered_) return;
  Control* before = hovered_;
  hovered_ = now;
  if (before && InForm(before) && before->on_mouse_leave) before->on_mouse_leave();
  if (now && now->on_mouse_enter) now->on_mouse_enter();
}

}  // namespace zipsetup::ui::win32
