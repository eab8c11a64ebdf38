#include "ui/win32/toolkit_win32.h"

namespace zipsetup::ui::win32 {

Win32Toolkit::Win32Toolkit(HINSTANCE instance) : instance_(instance) {}

Win32Toolkit::~Win32Toolkit() = default;

// The program's only message pump: the event loop above, the waits and every
// handler that lets events through all come here.
void Win32Toolkit::ProcessMessages() {
  MSG message;
  while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message == WM_QUIT) {
      Terminate(static_cast<int>(message.wParam));
      continue;
    }
    // Tab, Enter and Esc as the form wants them; the rest of the keys among
    // the controls (Space, the arrows) as in a dialog.
    if (window_ && dialog_key_(*window_, message)) continue;
    if (window_ && ::IsDialogMessageW(window_->hwnd(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
}

void Win32Toolkit::WaitAndProcessMessages(int64_t max_ms) {
  const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(max_ms > 0 ? max_ms : 0);
  for (;;) {
    ProcessMessages();
    const ULONGLONG now = ::GetTickCount64();
    if (now >= end) return;
    ::MsgWaitForMultipleObjectsEx(0, nullptr, static_cast<DWORD>(end - now), QS_ALLINPUT,
                                  MWMO_INPUTAVAILABLE);
  }
}

void Win32Toolkit::Terminate(int exit_code) {
  terminated_ = true;
  exit_code_ = exit_code;
  // Wakes the event loop should it be waiting.
  ::PostThreadMessageW(::GetCurrentThreadId(), WM_NULL, 0, 0);
}

NativeWindow Win32Toolkit::WindowOf(const Form& form) {
  if (!window_ || &form != form_) return 0;
  return reinterpret_cast<NativeWindow>(window_->hwnd());
}

void Win32Toolkit::BlockSessionEnd(const Form& form, const std::string& reason) {
  if (window_ && &form == form_) shutdown_block_(*window_, reason);
}

HWND Win32Toolkit::Owner() const {
  if (!window_ || !::IsWindowVisible(window_->hwnd())) return nullptr;
  return window_->hwnd();
}

}  // namespace zipsetup::ui::win32
