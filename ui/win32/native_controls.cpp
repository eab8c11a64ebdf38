#include "ui/win32/native_controls.h"

#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"
#include "ui/win32/dpi_win32.h"
#include "ui/win32/last_error.h"
#include "ui/win32/painter.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::Narrow;
using zipsetup::win32::Widen;

// The lines of a drop-down list below its edit field; its window includes them.
constexpr int kDropDownLines = 8;

void SetTextWhenOther(HWND window, const std::wstring& text) {
  if (WindowText(window) != text) ::SetWindowTextW(window, text.c_str());
}

class NativeButton final : public NativeControl {
 public:
  explicit NativeButton(Button& button)
      : NativeControl(button,
                      {L"BUTTON", WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON, &button.caption()}),
        button_(button) {}

  void Command(WORD code) override {
    if (code == BN_CLICKED && button_.on_click) button_.on_click();
  }

 private:
  Button& button_;
};

class NativeCheckBox final : public NativeControl {
 public:
  explicit NativeCheckBox(CheckBox& box)
      : NativeControl(box, {L"BUTTON", WS_CHILD | WS_TABSTOP | BS_AUTOCHECKBOX, &box.caption()}),
        box_(box) {}

  void Command(WORD code) override {
    if (code != BN_CLICKED) return;
    // The window already shows the new tick; a handler that changes it again
    // reaches the window through the change notice.
    box_.SetChecked(::SendMessageW(hwnd(), BM_GETCHECK, 0, 0) == BST_CHECKED);
  }

 protected:
  void SyncState(const NativeContext& context) override {
    const std::wstring caption = Widen(box_.caption());
    SetTextWhenOther(hwnd(), caption);
    WidenToCaption(caption, context);
    const WPARAM state = box_.checked() ? BST_CHECKED : BST_UNCHECKED;
    if (static_cast<WPARAM>(::SendMessageW(hwnd(), BM_GETCHECK, 0, 0)) != state) {
      ::SendMessageW(hwnd(), BM_SETCHECK, state, 0);
    }
  }

 private:
  // The box grows to show its whole caption in the system's font, which may
  // be wider than the one its layout was made with; it never shrinks.
  void WidenToCaption(const std::wstring& caption, const NativeContext& context) {
    SIZE text{};
    {
      const zipsetup::win32::SelectionScope font(context.measure_dc, context.font);
      ::GetTextExtentPoint32W(context.measure_dc, caption.c_str(), static_cast<int>(caption.size()),
                              &text);
    }
    // The tick box, the gap after it and the focus frame around the text.
    const int dpi = context.dpi;
    const int needed = SystemMetricForDpi(SM_CXMENUCHECK, dpi) + ScaleLength(6, dpi) + text.cx;
    if (needed > box_.width()) box_.SetBounds(box_.left(), box_.top(), needed, box_.height());
  }

  CheckBox& box_;
};

class NativeComboBox final : public NativeControl {
 public:
  explicit NativeComboBox(ComboBox& combo)
      : NativeControl(combo, {L"COMBOBOX",
                              WS_CHILD | WS_TABSTOP | CBS_DROPDOWN | CBS_AUTOHSCROLL | WS_VSCROLL,
                              nullptr, false, combo.item_height()}),
        combo_(combo) {}

  void Command(WORD code) override {
    std::wstring text;
    if (code == CBN_EDITCHANGE) {
      text = WindowText(hwnd());
    } else if (code != CBN_SELCHANGE || !PickedItem(text)) {
      return;
    }
    combo_.UserSetText(Narrow(text));
  }

  void TabbedTo() override {
    // As in a dialog, the text is selected when Tab reaches the box.
    ::SendMessageW(hwnd(), CB_SETEDITSEL, 0, MAKELPARAM(0, -1));
  }

  bool KeepsEnterAndEsc() const override {
    return ::SendMessageW(hwnd(), CB_GETDROPPEDSTATE, 0, 0) != FALSE;
  }

  void Prepare(const NativeContext& context) override { SetItemHeights(context.dpi); }

 protected:
  void SyncState(const NativeContext&) override {
    if (items_ != combo_.items()) {
      // Emptying the list empties the edit field too; the text follows below.
      ::SendMessageW(hwnd(), CB_RESETCONTENT, 0, 0);
      for (const auto& item : combo_.items()) {
        const std::wstring witem = Widen(item);
        ::SendMessageW(hwnd(), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(witem.c_str()));
      }
      items_ = combo_.items();
    }
    SetTextWhenOther(hwnd(), Widen(combo_.text()));
  }

 private:
  // The edit field keeps the control's height; list items their own. Set
  // even when unchanged: setting them lays the box out anew.
  void SetItemHeights(int dpi) {
    const int edit_height = std::max(1, combo_.height() - ScaleLength(6, dpi));
    ::SendMessageW(hwnd(), CB_SETITEMHEIGHT, static_cast<WPARAM>(-1), edit_height);
    ::SendMessageW(hwnd(), CB_SETITEMHEIGHT, 0, ScaleLength(combo_.item_height(), dpi));
  }

  // The item just picked from the list: the edit field takes it only after
  // the notice. False when there is none.
  bool PickedItem(std::wstring& text) const {
    const LRESULT index = ::SendMessageW(hwnd(), CB_GETCURSEL, 0, 0);
    if (index == CB_ERR) return false;
    const LRESULT length = ::SendMessageW(hwnd(), CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR) return false;
    text.assign(static_cast<size_t>(length) + 1, L'\0');
    ::SendMessageW(hwnd(), CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(length));
    return true;
  }

  ComboBox& combo_;
  std::vector<std::string> items_;  // the list as last given to the window
};

class NativeProgressBar final : public NativeControl {
 public:
  // Without the system's common controls the window comes up all the same,
  // without its progress bar. No tab stop: it takes no keyboard.
  explicit NativeProgressBar(ProgressBar& bar)
      : NativeControl(bar, {PROGRESS_CLASSW, WS_CHILD, nullptr, true}), bar_(bar) {}

  void Prepare(const NativeContext&) override { ::SendMessageW(hwnd(), PBM_SETRANGE32, 0, 100); }

 protected:
  void SyncState(const NativeContext&) override {
    if (::SendMessageW(hwnd(), PBM_GETPOS, 0, 0) != bar_.position()) {
      ::SendMessageW(hwnd(), PBM_SETPOS, static_cast<WPARAM>(bar_.position()), 0);
    }
  }

 private:
  ProgressBar& bar_;
};

}  // namespace

std::wstring WindowText(HWND window) {
  const int length = ::GetWindowTextLengthW(window);
  std::wstring text(static_cast<size_t>(length) + 1, L'\0');
  const int got = ::GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(got, 0)));
  return text;
}

HWND NativeControl::Create(HWND parent, int id, HINSTANCE instance, const NativeContext& context) {
  const std::wstring text = kind_.text ? Widen(*kind_.text) : std::wstring();
  HWND hwnd =
      ::CreateWindowExW(0, kind_.window_class, text.c_str(), kind_.style, control_.left(),
                        control_.top(), control_.width(), WindowHeight(context.dpi), parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
  if (!hwnd) {
    if (kind_.optional) return nullptr;
    ThrowLastError("create the control " + control_.name(), "CreateWindowExW");
  }
  hwnd_ = hwnd;
  parent_ = parent;
  ::SendMessageW(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(context.font), FALSE);
  Prepare(context);
  return hwnd;
}

void NativeControl::Sync(const NativeContext& context) {
  const int height = WindowHeight(context.dpi);
  SyncState(context);
  RECT now;
  ::GetWindowRect(hwnd_, &now);
  ::MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&now), 2);
  if (now.left != control_.left() || now.top != control_.top() ||
      now.right - now.left != control_.width() ||
      (kind_.list_item_height == 0 && now.bottom - now.top != height)) {
    ::SetWindowPos(hwnd_, nullptr, control_.left(), control_.top(), control_.width(), height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if ((::IsWindowEnabled(hwnd_) != FALSE) != control_.enabled()) {
    ::EnableWindow(hwnd_, control_.enabled());
  }
  // The style, not IsWindowVisible: the form's window may itself be hidden yet.
  const bool shown = (::GetWindowLongW(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != control_.visible()) ::ShowWindow(hwnd_, control_.visible() ? SW_SHOWNA : SW_HIDE);
}

int NativeControl::WindowHeight(int dpi) const {
  const int list = kind_.list_item_height;
  return control_.height() + (list > 0 ? kDropDownLines * ScaleLength(list, dpi) : 0);
}

std::unique_ptr<NativeControl> MakeNativeControl(Control& control) {
  switch (control.kind()) {
    case Control::Kind::kButton:
      return std::make_unique<NativeButton>(static_cast<Button&>(control));
    case Control::Kind::kCheckBox:
      return std::make_unique<NativeCheckBox>(static_cast<CheckBox&>(control));
    case Control::Kind::kComboBox:
      return std::make_unique<NativeComboBox>(static_cast<ComboBox&>(control));
    case Control::Kind::kProgressBar:
      return std::make_unique<NativeProgressBar>(static_cast<ProgressBar&>(control));
    default:
      return nullptr;
  }
}

void FitToContent(Control& control, HDC dc, FontCache& fonts) {
  if (control.kind() != Control::Kind::kLabel) return;
  auto& label = static_cast<Label&>(control);
  if (!label.auto_size()) return;
  const SIZE size = MeasureLabel(dc, fonts, label);
  // Changes only when the size differs, so the change notice ends here.
  label.SetBounds(label.left(), label.top(), size.cx, size.cy);
}

}  // namespace zipsetup::ui::win32
