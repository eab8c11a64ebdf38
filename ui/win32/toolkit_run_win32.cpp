// Running a form as the main window, apart from the rest of the toolkit: the
// uninstaller uses the toolkit for its message boxes alone and so links none
// of the window's code.
#include "ui/win32/toolkit_win32.h"

namespace zipsetup::ui::win32 {

void Win32Toolkit::Guarded(Form& form, void (Form::*step)()) {
  try {
    (form.*step)();
  } catch (const std::exception& error) {
    ShowMessage(MessageKind::kError, error.what(), MessageButtons::kOk);
  }
}

FormWindow& Win32Toolkit::Attach(Form& form) {
  form_ = &form;
  window_ = std::unique_ptr<FormWindow, void (*)(FormWindow*)>(
      new FormWindow(form, instance_,
                     [this](const std::exception& error) {
                       ShowMessage(MessageKind::kError, error.what(), MessageButtons::kOk);
                     }),
      [](FormWindow* window) { delete window; });
  dialog_key_ = [](FormWindow& window, const MSG& message) {
    return window.HandleDialogKey(message);
  };
  shutdown_block_ = [](FormWindow& window, const std::string& reason) {
    window.SetShutdownBlock(reason);
  };
  return *window_;
}

void Win32Toolkit::Detach() {
  window_.reset();
  form_ = nullptr;
}

int Win32Toolkit::Run(Form& form) {
  terminated_ = false;
  exit_code_ = 0;
  Attach(form);
  Guarded(form, &Form::DoCreate);
  if (!terminated_) {
    window_->Show();
    Guarded(form, &Form::DoShow);
  }
  while (!terminated_) {
    ::MsgWaitForMultipleObjectsEx(0, nullptr, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    ProcessMessages();
  }
  Guarded(form, &Form::DoDestroy);
  Detach();
  return exit_code_;
}

}  // namespace zipsetup::ui::win32
