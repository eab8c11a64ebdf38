// The Win32 side of each windowed control kind: the system's push button,
// check box, drop-down combo box and progress bar, each behind one small class
// that makes the child window, keeps it in step with the control, and hands
// the window's notifications back to the control. FormWindow holds one per
// windowed control and knows none of their kinds.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "ui/controls.h"
#include "ui/win32/font_cache.h"

namespace zipsetup::ui::win32 {

// What a control's window needs of the form's window now: a DC to measure
// text in, the font of the windowed controls, and the form's scale.
struct NativeContext {
  HDC measure_dc;
  HFONT font;
  int dpi;
};

class NativeControl {
 public:
  virtual ~NativeControl() = default;
  NativeControl(const NativeControl&) = delete;
  NativeControl& operator=(const NativeControl&) = delete;

  Control& control() const { return control_; }
  HWND hwnd() const { return hwnd_; }

  // Makes the child window of `parent` with command `id`, in the context's
  // font; the caller owns it and syncs it next. Null for a control the form
  // can go without (the progress bar, where the system's common controls are
  // missing); throws Error for any other.
  HWND Create(HWND parent, int id, HINSTANCE instance, const NativeContext& context);
  // Brings the window in step with the control: its own state, then its
  // place, size, enabled state and visibility.
  void Sync(const NativeContext& context);
  // Sets what the window keeps beyond the control's state (a progress
  // bar's range, a combo box's item heights at the scale). Create calls it;
  // so does the form after each change of scale, with the new font set, and
  // then Sync.
  virtual void Prepare(const NativeContext& context) { (void)context; }
  // A WM_COMMAND notification `code` from the window.
  virtual void Command(WORD code) { (void)code; }
  // Tab has just given the window the focus.
  virtual void TabbedTo() {}
  // True while the window takes Enter and Esc itself (an open list).
  virtual bool KeepsEnterAndEsc() const { return false; }

 protected:
  // The window the system makes for a control.
  struct WindowKind {
    const wchar_t* window_class;
    DWORD style;
    const std::string* text = nullptr;  // its text when it is made
    bool optional = false;              // the form goes on without it
    // A drop-down list's item height at 96 DPI: the window covers its list
    // too, and the system keeps the height of its edit field. 0: no list.
    int list_item_height = 0;
  };
  NativeControl(Control& control, const WindowKind& kind) : control_(control), kind_(kind) {}

  // The state beyond the bounds, enabled and visible.
  virtual void SyncState(const NativeContext& context) { (void)context; }

 private:
  // The control's height with a drop-down list's lines below it, at `dpi`.
  int WindowHeight(int dpi) const;

  Control& control_;
  WindowKind kind_;
  HWND hwnd_ = nullptr;
  HWND parent_ = nullptr;
};

// The window's text.
std::wstring WindowText(HWND window);

// The Win32 side of a windowed control; null for a painted one.
std::unique_ptr<NativeControl> MakeNativeControl(Control& control);

// A painted control that follows its content (an auto-size label) takes the
// size that content needs, measured in `dc`; any other is left as it is.
void FitToContent(Control& control, HDC dc, FontCache& fonts);

}  // namespace zipsetup::ui::win32
