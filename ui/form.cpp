#include "ui/form.h"

#include <utility>

namespace zipsetup::ui {

Form::Form(Toolkit& toolkit, std::string caption, int client_width, int client_height)
    : toolkit_(toolkit),
      caption_(std::move(caption)),
      client_width_(client_width),
      client_height_(client_height) {}

Form::~Form() {
  for (auto& control : controls_) control->SetObserver(nullptr);
}

void Form::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  client_width_ = width;
  client_height_ = height;
  if (on_bounds_changed) on_bounds_changed();
}

bool Form::Close() {
  if (closed_ || closing_) return true;
  bool can_close = true;
  DoCloseQuery(can_close);
  if (!can_close) return false;
  CloseAction action = CloseAction::kFree;  // the main form is released on close
  closing_ = true;
  DoClose(action);
  closing_ = false;
  if (action == CloseAction::kNone) return false;
  closed_ = true;
  toolkit_.Terminate(0);
  return true;
}

void Form::ControlChanged(Control& control) {
  if (on_control_changed) on_control_changed(control);
}

}  // namespace zipsetup::ui
