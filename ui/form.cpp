#include "ui/form.h"

#include <algorithm>
#include <utility>

namespace zipsetup::ui {

Form::Form(Toolkit& toolkit, std::string caption, int client_width, int client_height)
    : toolkit_(toolkit),
      caption_(std::move(caption)),
      client_width_(client_width),
      client_height_(client_height),
      design_width_(client_width),
      design_height_(client_height) {}

// Detaches the controls first, so that one changing during the teardown cannot call back into a
// dying form.
Form::~Form() {
  for (auto& control : controls_) control->SetObserver(nullptr);
}

void Form::Adopt(std::unique_ptr<Control> control) {
  control->SetObserver(this);
  controls_.push_back(std::move(control));
}

void Form::SetBounds(int left, int top, int width, int height) {
  left_ = left;
  top_ = top;
  client_width_ = width;
  client_height_ = height;
  if (on_bounds_changed) on_bounds_changed();
}

void Form::ApplyScale(int dpi) {
  dpi_ = dpi;
  for (auto& control : controls_) control->ApplyScale(dpi);
  // Comes last, so that on_bounds_changed finds the controls already at their new bounds.
  SetBounds(left_, top_, ScaleLength(design_width_, dpi), ScaleLength(design_height_, dpi));
}

void SortInTabOrder(std::vector<Control*>& controls) {
  std::stable_sort(controls.begin(), controls.end(), [](const Control* a, const Control* b) {
    return a->tab_order() < b->tab_order();
  });
}

std::vector<Control*> Form::TabStops() const {
  std::vector<Control*> stops;
  for (const auto& control : controls_) {
    if (control->TakesFocus()) stops.push_back(control.get());
  }
  SortInTabOrder(stops);
  return stops;
}

Control* Form::NextTabStop(const Control* from, bool backwards) const {
  const std::vector<Control*> stops = TabStops();
  if (stops.empty()) return nullptr;
  const auto at = std::find(stops.begin(), stops.end(), from);
  if (at == stops.end()) return backwards ? stops.back() : stops.front();
  const size_t index = static_cast<size_t>(at - stops.begin());
  const size_t count = stops.size();
  // Adding count first keeps the unsigned index from wrapping below zero: backwards from 0 of 3
  // stops gives (0 + 3 - 1) % 3 = 2.
  return stops[backwards ? (index + count - 1) % count : (index + 1) % count];
}

void Form::Activate(Control& control) {
  if (!control.visible() || !control.enabled() || !control.actionable()) return;
  if (control.on_click) control.on_click();
}

void Form::Accept(Control* focused) {
  // A button counts even when it cannot act: Activate then does nothing, and Enter does not fall
  // through to on_accept.
  const bool pressable = focused && (focused->kind() == Control::Kind::kButton ||
                                     (!focused->IsWindowed() && focused->on_click));
  if (pressable) {
    Activate(*focused);
  } else if (on_accept) {
    on_accept();
  }
}

void Form::Cancel() {
  if (on_cancel) {
    on_cancel();
  } else {
    Close();
  }
}

bool Form::Close() {
  if (closed_ || closing_) return true;
  bool can_close = true;
  DoCloseQuery(can_close);
  if (!can_close) return false;
  CloseAction action = CloseAction::kFree;  // the main form is released on close
  // Set around DoClose, so that a Close made from inside it returns at once instead of running
  // DoClose again.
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
