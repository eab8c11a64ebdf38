// The stand-ins of a FormWindow (stand_in.h): child windows over the painted
// controls that a user must reach by keyboard or screen reader.
#include <windows.h>

#include <string>

#include "system/win32/utf.h"
#include "ui/win32/form_window.h"
#include "ui/win32/last_error.h"
#include "ui/win32/stand_in.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::UniqueWindow;
using zipsetup::win32::Widen;

void RegisterStandInClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(instance, kStandInClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = kStandInExtraBytes;
  wc.hInstance = instance;
  wc.lpszClassName = kStandInClass;
  if (!::RegisterClassExW(&wc)) {
    ThrowLastError("register the stand-in window class", "RegisterClassExW");
  }
}

// The window text: the dialog manager reads "&x" in a window's text as a
// mnemonic, so a name's own "&" is doubled ("Tom && Jerry" reads "Tom & Jerry").
std::wstring WindowTextFor(const std::string& name) {
  std::wstring text;
  for (wchar_t c : Widen(name)) {
    text += c;
    if (c == L'&') text += L'&';
  }
  return text;
}

bool operator!=(const RECT& a, const RECT& b) {
  return a.left != b.left || a.top != b.top || a.right != b.right || a.bottom != b.bottom;
}

}  // namespace

void FormWindow::CreateStandIns(HINSTANCE instance) {
  RegisterStandInClass(instance, &FormWindow::StandInProc);
  for (const auto& control : form_.controls()) {
    if (control->IsWindowed() || control->role() == Role::kNone) continue;
    const DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (control->tab_order() >= 0 ? WS_TABSTOP : 0);
    HWND hwnd =
        ::CreateWindowExW(0, kStandInClass, WindowTextFor(control->AccessibleName()).c_str(), style,
                          0, 0, 0, 0, window_.get(), nullptr, instance, this);
    if (!hwnd) ThrowLastError("create the stand-in of " + control->name(), "CreateWindowExW");
    // Below the windowed controls, which lie above everything painted.
    ::SetWindowPos(hwnd, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    children_.push_back(Child{control.get(), UniqueWindow(hwnd), nullptr});
  }
}

void FormWindow::SyncStandIn(Child& child) {
  const Control& control = *child.control;
  HWND hwnd = child.window.get();
  const Bounds area = CoveredArea(control);
  const RECT placed{area.left, area.top, area.left + area.width, area.top + area.height};
  if (placed != child.placed) {
    ::SetWindowPos(hwnd, nullptr, area.left, area.top, area.width, area.height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    child.placed = placed;
  }
  // A changed text tells screen readers the new name (the system's name
  // change event).
  const std::wstring text = WindowTextFor(control.AccessibleName());
  if (WindowText(hwnd) != text) ::SetWindowTextW(hwnd, text.c_str());
  ::SetWindowLongPtrW(hwnd, kStandInRoleSlot, static_cast<LONG_PTR>(control.role()));
  const bool takes_focus = control.tab_order() >= 0 && control.enabled();
  LONG_PTR flags = 0;
  if (takes_focus) flags |= kStandInTakesFocus;
  if (control.enabled() && control.actionable()) flags |= kStandInActionable;
  if (::GetWindowLongPtrW(hwnd, kStandInFlagsSlot) != flags) {
    ::SetWindowLongPtrW(hwnd, kStandInFlagsSlot, flags);
    // The system knows of no change it did not make: tell screen readers.
    ::NotifyWinEvent(EVENT_OBJECT_STATECHANGE, hwnd, OBJID_CLIENT, CHILDID_SELF);
  }
  // Only what Tab reaches is enabled, so the dialog manager's arrow keys
  // pass the texts by.
  if ((::IsWindowEnabled(hwnd) != FALSE) != takes_focus) ::EnableWindow(hwnd, takes_focus);
  const bool shown = (::GetWindowLongW(hwnd, GWL_STYLE) & WS_VISIBLE) != 0;
  if (shown != control.visible()) ::ShowWindow(hwnd, control.visible() ? SW_SHOWNA : SW_HIDE);
}

const Control* FormWindow::FocusedPainted() const {
  const Child* child = ChildOfWindow(::GetFocus());
  return child && child->stand_in() ? child->control : nullptr;
}

void FormWindow::Invalidate(const RECT& area) {
  ::InvalidateRect(window_.get(), &area, FALSE);
  for (auto& child : children_) {
    RECT overlap;
    if (!child.stand_in() || !::IntersectRect(&overlap, &area, &child.placed)) continue;
    ::OffsetRect(&overlap, -child.placed.left, -child.placed.top);
    ::InvalidateRect(child.window.get(), &overlap, FALSE);
  }
}

void FormWindow::PaintStandIn(Child& child) {
  zipsetup::win32::PaintScope paint(child.window.get());
  const RECT& own = paint.area();
  if (own.right <= own.left || own.bottom <= own.top) return;
  // The form's own picture of this place, with the focus cue.
  RECT area = own;
  ::OffsetRect(&area, child.placed.left, child.placed.top);
  PaintForm(form_, *fonts_, *buffer_, area, FocusedPainted());
  ::BitBlt(paint.dc(), own.left, own.top, own.right - own.left, own.bottom - own.top, buffer_->dc(),
           area.left, area.top, SRCCOPY);
}

LRESULT CALLBACK FormWindow::StandInProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  Child* child = nullptr;
  if (self && self->window_) {
    for (auto& c : self->children_) {
      if (c.window.get() == hwnd) child = &c;
    }
  }
  if (!child) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  LRESULT result = 0;
  self->Guarded([&] { result = self->HandleStandIn(*child, message, wparam, lparam); });
  return result;
}

LRESULT FormWindow::HandleStandIn(Child& child, UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = child.window.get();
  Control& control = *child.control;
  switch (message) {
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the mouse belongs to the form, which routes it
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      PaintStandIn(child);
      return 0;
    case WM_GETOBJECT:
      if (const LRESULT object = AnswerStandInGetObject(hwnd, wparam, lparam)) return object;
      break;
    case WM_GETDLGCODE:
      return control.role() == Role::kButton || control.role() == Role::kLink
                 ? DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON
                 : DLGC_STATIC;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      space_down_ = false;
      Invalidate(child.placed);  // the focus cue comes or goes
      break;
    case WM_KEYDOWN:
      // Space clicks on its release, as on a push button.
      if (wparam == VK_SPACE && !(lparam & (1 << 30))) space_down_ = true;
      return 0;
    case WM_KEYUP:
      if (wparam == VK_SPACE && space_down_) {
        space_down_ = false;
        form_.Activate(control);
      }
      return 0;
    case BM_CLICK:  // the dialog manager's mnemonics and other programs
    case kStandInActivate:
      form_.Activate(control);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace zipsetup::ui::win32
