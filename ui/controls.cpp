#include "ui/controls.h"

#include <algorithm>
#include <utility>

namespace zipsetup::ui {

Control::Control(Kind kind, std::string name, int left, int top, int width, int height)
    : kind_(kind),
      name_(std::move(name)),
      left_(left),
      top_(top),
      width_(width),
      height_(height),
      design_{left, top, width, height} {}

bool Control::IsWindowed() const {
  return kind_ == Kind::kButton || kind_ == Kind::kCheckBox || kind_ == Kind::kComboBox ||
         kind_ == Kind::kProgressBar;
}

void Control::SetBounds(int left, int top, int width, int height) {
  if (left == left_ && top == top_ && width == width_ && height == height_) return;
  left_ = left;
  top_ = top;
  width_ = width;
  height_ = height;
  Changed();
}

void Control::ApplyScale(int dpi) {
  const Bounds now = ScaleBounds(design_, dpi);
  SetBounds(now.left, now.top, now.width, now.height);
}

bool Control::TakesFocus() const {
  if (!visible_ || !enabled_) return false;
  return IsWindowed() ? kind_ != Kind::kProgressBar : tab_order_ >= 0;
}

void Control::SetRole(Role role) {
  role_ = role;
  Changed();
}

void Control::SetAccessibleName(std::string name) {
  accessible_name_ = std::move(name);
  Changed();
}

void Control::SetActionable(bool actionable) {
  if (actionable_ == actionable) return;
  actionable_ = actionable;
  Changed();
}

void Control::SetVisible(bool visible) {
  if (visible_ == visible) return;
  visible_ = visible;
  Changed();
}

void Control::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void Control::SetCursor(Cursor cursor) {
  if (cursor_ == cursor) return;
  cursor_ = cursor;
  Changed();
}

void Control::Changed() {
  if (observer_) observer_->ControlChanged(*this);
}

Bounds CoveredArea(const Control& control) {
  int left = control.left(), top = control.top();
  int right = left + control.width(), bottom = top + control.height();
  for (const Control* part : control.parts()) {
    left = std::min(left, part->left());
    top = std::min(top, part->top());
    right = std::max(right, part->left() + part->width());
    bottom = std::max(bottom, part->top() + part->height());
  }
  return Bounds{left, top, right - left, bottom - top};
}

Shape::Shape(std::string name, Form form, int left, int top, int width, int height)
    : Control(Kind::kShape, std::move(name), left, top, width, height), form_(form) {}

void Shape::SetPen(Color color, int width) {
  pen_color_ = color;
  pen_width_ = width;
  Changed();
}

void Shape::SetBrushColor(Color color) {
  brush_color_ = color;
  Changed();
}

Label::Label(std::string name, std::string text, int left, int top, int width, int height,
             bool auto_size)
    : Control(Kind::kLabel, std::move(name), left, top, width, height),
      text_(std::move(text)),
      auto_size_(auto_size) {}

void Label::SetText(std::string text) {
  if (text == text_) return;
  text_ = std::move(text);
  Changed();
}

std::string Label::AccessibleName() const {
  const std::string given = Control::AccessibleName();
  return given.empty() ? text_ : given;
}

void Label::SetFont(Font font) {
  font_ = font;
  Changed();
}

void Label::SetBold(bool bold) {
  font_.bold = bold;
  Changed();
}

void Label::SetUnderline(bool underline) {
  font_.underline = underline;
  Changed();
}

void Label::SetAlign(HAlign h, VAlign v) {
  h_align_ = h;
  v_align_ = v;
  Changed();
}

Picture::Picture(std::string name, int left, int top, std::shared_ptr<const Image> image)
    : Control(Kind::kPicture, std::move(name), left, top, image ? image->width : 0,
              image ? image->height : 0),
      image_(std::move(image)) {}

Picture::Picture(std::string name, int left, int top, int width, int height, ImageSource source)
    : Control(Kind::kPicture, std::move(name), left, top, width, height),
      image_(source(width, height)),
      source_(std::move(source)) {}

void Picture::ApplyScale(int dpi) {
  const Bounds& design = design_bounds();
  if (source_) {
    image_ = source_(ScaleLength(design.width, dpi), ScaleLength(design.height, dpi));
  }
  SetBounds(ScaleLength(design.left, dpi), ScaleLength(design.top, dpi), image_ ? image_->width : 0,
            image_ ? image_->height : 0);
  Changed();  // the picture itself may be new at the same size
}

Button::Button(std::string name, std::string caption, int left, int top, int width, int height)
    : Control(Kind::kButton, std::move(name), left, top, width, height),
      caption_(std::move(caption)) {}

CheckBox::CheckBox(std::string name, std::string caption, bool checked, int left, int top,
                   int width, int height)
    : Control(Kind::kCheckBox, std::move(name), left, top, width, height),
      caption_(std::move(caption)),
      checked_(checked) {}

void CheckBox::SetCaption(std::string caption) {
  caption_ = std::move(caption);
  Changed();
}

void CheckBox::SetChecked(bool checked) {
  if (checked_ == checked) return;
  checked_ = checked;
  Changed();
  if (on_change) on_change();
}

ComboBox::ComboBox(std::string name, int left, int top, int width, int height, int item_height)
    : Control(Kind::kComboBox, std::move(name), left, top, width, height),
      item_height_(item_height) {}

void ComboBox::SetText(std::string text) {
  text_ = std::move(text);
  Changed();
}

void ComboBox::UserSetText(std::string text) {
  text_ = std::move(text);
  if (on_change) on_change();
}

void ComboBox::AddItem(std::string item) {
  items_.push_back(std::move(item));
  Changed();
}

ProgressBar::ProgressBar(std::string name, int left, int top, int width, int height)
    : Control(Kind::kProgressBar, std::move(name), left, top, width, height) {}

void ProgressBar::SetPosition(int position) {
  position = std::clamp(position, 0, 100);
  if (position == position_) return;
  position_ = position;
  Changed();
}

}  // namespace zipsetup::ui
