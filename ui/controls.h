// The window toolkit's control model: plain state (text, bounds, visibility,
// enabled, checked, font, colours, cursor) and event slots. The setup
// window's logic works on this model alone; the Win32 back end draws it and
// routes the user's mouse and keyboard input to the event slots. Tests drive
// the slots directly.
//
// Sizes: a control is made with its design bounds (at 96 DPI); its bounds are
// the pixels it covers now, which the form scales from the design for the
// display (Form::ApplyScale). Font heights and pen widths stay design values;
// the back end draws them at the form's scale.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/scale.h"

namespace zipsetup::ui {

struct Color {
  uint8_t r = 0;
  uint8_t g = 0;
  uint8_t b = 0;
  friend bool operator==(const Color&, const Color&) = default;
};
inline constexpr Color kWhite{255, 255, 255};
inline constexpr Color kBlack{0, 0, 0};

enum class MouseButton { kLeft, kRight, kMiddle };
// What a screen reader is told a painted control is. Windowed controls are
// the system's own and need none.
enum class Role { kNone, kButton, kLink, kText, kGraphic };
enum class Cursor { kDefault, kHand };
enum class HAlign { kLeft, kCenter, kRight };
enum class VAlign { kTop, kCenter, kBottom };

// A picture with per-pixel transparency: straight (not premultiplied) alpha,
// one 0xAARRGGBB value per pixel, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
};

struct Font {
  int height = 13;  // character height in pixels at 96 DPI
  bool bold = false;
  bool underline = false;
  Color color = kBlack;
  friend bool operator==(const Font&, const Font&) = default;
};

class Control;

// Told after any change of a control's state, so the back end can redraw.
class ControlObserver {
 public:
  virtual ~ControlObserver() = default;
  virtual void ControlChanged(Control& control) = 0;
};

class Control {
 public:
  enum class Kind { kShape, kLabel, kPicture, kButton, kCheckBox, kComboBox, kProgressBar };

  Control(Kind kind, std::string name, int left, int top, int width, int height);
  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  // Graphic controls (shapes, labels, pictures) are painted by the form in
  // stacking order; windowed ones (the rest) lie above all of them.
  bool IsWindowed() const;

  int left() const { return left_; }
  int top() const { return top_; }
  int width() const { return width_; }
  int height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);
  // The bounds the control was made with, at 96 DPI.
  const Bounds& design_bounds() const { return design_; }
  // Lays the control out for `dpi` from its design bounds.
  virtual void ApplyScale(int dpi);

  bool visible() const { return visible_; }
  void SetVisible(bool visible);
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  Cursor cursor() const { return cursor_; }
  void SetCursor(Cursor cursor);
  // Windowed controls are ordered for Tab by it; a graphic control with a
  // tab order (-1: none) is reached by Tab as well.
  int tab_order() const { return tab_order_; }
  void SetTabOrder(int order) { tab_order_ = order; }
  // Tab stops here now: visible, enabled, and a control that takes the
  // keyboard (every windowed one but the progress bar; a graphic one with a
  // tab order).
  bool TakesFocus() const;

  // For screen readers: what the control is, and its name (for a label its
  // text unless a name is given).
  Role role() const { return role_; }
  void SetRole(Role role);
  virtual std::string AccessibleName() const { return accessible_name_; }
  void SetAccessibleName(std::string name);
  // Controls drawn as part of this one (the shapes of an arrow button): its
  // area for the keyboard and screen readers covers them all.
  const std::vector<const Control*>& parts() const { return parts_; }
  void AddPart(const Control& part) { parts_.push_back(&part); }
  // False while a click does nothing (the Install button once the install
  // has started): the keyboard leaves it alone and a screen reader calls it
  // unavailable, though it is drawn as before.
  bool actionable() const { return actionable_; }
  void SetActionable(bool actionable);

  // Event slots; empty ones are not called. X, Y are in this control's client
  // coordinates. Between a press and its release the control keeps the mouse.
  std::function<void(MouseButton, int x, int y)> on_mouse_down;
  std::function<void(int x, int y)> on_mouse_move;
  std::function<void(MouseButton, int x, int y)> on_mouse_up;
  std::function<void()> on_mouse_enter;
  std::function<void()> on_mouse_leave;
  std::function<void()> on_click;

  void SetObserver(ControlObserver* observer) { observer_ = observer; }

 protected:
  void Changed();

 private:
  Kind kind_;
  std::string name_;
  int left_;
  int top_;
  int width_;
  int height_;
  bool visible_ = true;
  bool enabled_ = true;
  Cursor cursor_ = Cursor::kDefault;
  int tab_order_ = -1;
  Bounds design_;
  Role role_ = Role::kNone;
  std::string accessible_name_;
  std::vector<const Control*> parts_;
  bool actionable_ = true;
  ControlObserver* observer_ = nullptr;
};

// The pixels `control` and its parts cover together.
Bounds CoveredArea(const Control& control);

class Shape : public Control {
 public:
  enum class Form { kRectangle, kTriangleRight, kTriangleLeft };
  Shape(std::string name, Form form, int left, int top, int width, int height);

  Form form() const { return form_; }
  // pen_width 0: no outline.
  Color pen_color() const { return pen_color_; }
  int pen_width() const { return pen_width_; }
  void SetPen(Color color, int width);
  Color brush_color() const { return brush_color_; }
  void SetBrushColor(Color color);

 private:
  Form form_;
  Color pen_color_ = kBlack;
  int pen_width_ = 0;
  Color brush_color_ = kWhite;
};

class Label : public Control {
 public:
  // auto_size: the box follows the text (the back end measures it).
  Label(std::string name, std::string text, int left, int top, int width, int height,
        bool auto_size);

  const std::string& text() const { return text_; }
  void SetText(std::string text);
  const Font& font() const { return font_; }
  void SetFont(Font font);
  void SetBold(bool bold);
  void SetUnderline(bool underline);
  HAlign h_align() const { return h_align_; }
  VAlign v_align() const { return v_align_; }
  void SetAlign(HAlign h, VAlign v);
  bool auto_size() const { return auto_size_; }
  std::string AccessibleName() const override;

 private:
  std::string text_;
  Font font_;
  HAlign h_align_ = HAlign::kLeft;
  VAlign v_align_ = VAlign::kTop;
  bool auto_size_;
};

// Draws a picture at the given width and height in pixels.
using ImageSource = std::function<std::shared_ptr<const Image>(int width, int height)>;

class Picture : public Control {
 public:
  // A fixed picture: it keeps its size at every scale.
  Picture(std::string name, int left, int top, std::shared_ptr<const Image> image);
  // A picture drawn by `source`, width x height at 96 DPI, and drawn anew at
  // the scaled size whenever the scale changes.
  Picture(std::string name, int left, int top, int width, int height, ImageSource source);
  const Image* image() const { return image_.get(); }
  // The control is sized to the picture.
  void ApplyScale(int dpi) override;

 private:
  std::shared_ptr<const Image> image_;
  ImageSource source_;
};

class Button : public Control {
 public:
  Button(std::string name, std::string caption, int left, int top, int width, int height);
  const std::string& caption() const { return caption_; }

 private:
  std::string caption_;
};

class CheckBox : public Control {
 public:
  CheckBox(std::string name, std::string caption, bool checked, int left, int top, int width,
           int height);
  const std::string& caption() const { return caption_; }
  void SetCaption(std::string caption);
  bool checked() const { return checked_; }
  // Like a click: a change of the tick runs on_change afterwards.
  void SetChecked(bool checked);

  std::function<void()> on_change;

 private:
  std::string caption_;
  bool checked_;
};

class ComboBox : public Control {
 public:
  ComboBox(std::string name, int left, int top, int width, int height, int item_height);

  const std::string& text() const { return text_; }
  // A change by the program: on_change is not run (the caller runs it).
  void SetText(std::string text);
  // A change by the user (typing, or picking an item): runs on_change.
  void UserSetText(std::string text);
  const std::vector<std::string>& items() const { return items_; }
  void AddItem(std::string item);
  int item_height() const { return item_height_; }

  std::function<void()> on_change;

 private:
  std::string text_;
  std::vector<std::string> items_;
  int item_height_;
};

class ProgressBar : public Control {
 public:
  ProgressBar(std::string name, int left, int top, int width, int height);
  int position() const { return position_; }
  void SetPosition(int position);  // clamped to 0 .. 100

 private:
  int position_ = 0;
};

}  // namespace zipsetup::ui
