// The keyboard of a FormWindow: Tab through the controls and the painted
// buttons alike, Enter and Esc for the form.
#include <windows.h>

#include "ui/win32/form_window.h"

namespace zipsetup::ui::win32 {

bool FormWindow::HandleDialogKey(const MSG& message) {
  if (message.message != WM_KEYDOWN) return false;
  HWND hwnd = window_.get();
  if (message.hwnd != hwnd && !::IsChild(hwnd, message.hwnd)) return false;
  // A key held down repeats; only its first press acts, so holding Enter
  // cannot answer what it caused.
  const bool repeat = (message.lParam & (1 << 30)) != 0;
  switch (message.wParam) {
    case VK_TAB:
      if (::GetKeyState(VK_CONTROL) < 0 || ::GetKeyState(VK_MENU) < 0) return false;
      MoveFocus(::GetKeyState(VK_SHIFT) < 0);
      return true;
    case VK_RETURN:
    case VK_ESCAPE:
      if (ListDropped()) return false;  // the list takes its pick or closes
      if (!repeat) {
        Guarded([&] {
          if (message.wParam == VK_RETURN) {
            form_.Accept(FocusedControl());
          } else {
            form_.Cancel();
          }
        });
      }
      return true;
    default:
      return false;
  }
}

void FormWindow::MoveFocus(bool backwards) {
  Control* next = form_.NextTabStop(FocusedControl(), backwards);
  HWND target = next ? ChildWindow(*next) : nullptr;
  if (!target) return;
  // The keyboard is in use: focus cues show from now on.
  ::SendMessageW(window_.get(), WM_CHANGEUISTATE, MAKEWPARAM(UIS_CLEAR, UISF_HIDEFOCUS), 0);
  ::SetFocus(target);
  if (const Child* child = ChildOfWindow(target); child && child->native) {
    child->native->TabbedTo();
  }
}

bool FormWindow::ListDropped() const {
  const Child* child = ChildOfWindow(::GetFocus());
  return child && child->native && child->native->KeepsEnterAndEsc();
}

}  // namespace zipsetup::ui::win32
