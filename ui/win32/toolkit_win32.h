// The Win32 window toolkit: runs one form as the program's main window and
// gives the form's logic message boxes, the folder dialog, the shell's open,
// and the one message pump.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "system/error.h"
#include "ui/form.h"
#include "ui/win32/form_window.h"

namespace zipsetup::ui::win32 {

class Win32Toolkit : public Toolkit {
 public:
  explicit Win32Toolkit(HINSTANCE instance);
  ~Win32Toolkit() override;

  // The life of the main form: its window is made (hidden), DoCreate runs (an
  // error it raises is shown in an error box and creation goes on), the window
  // is centred and shown, DoShow runs, events are handled until Terminate,
  // then DoDestroy runs and the window goes. Returns the exit status given to
  // Terminate. Throws Error when the window cannot be created.
  int Run(Form& form);

  // For tests: Attach makes the form's window, hidden, without running the
  // form (throws as Run does); Detach destroys it. window() is null outside.
  FormWindow& Attach(Form& form);
  void Detach();
  FormWindow* window() { return window_.get(); }
  bool terminated() const { return terminated_; }
  int exit_code() const { return exit_code_; }

  // Without comctl32 version 6 (no task dialog) Yes/Cancel is asked with Yes
  // and No buttons, No answering kCancel. Tests switch the task dialog off to
  // see that path where the system has one.
  void SetTaskDialogAllowedForTesting(bool allowed) { task_dialog_allowed_ = allowed; }
  MessageResult ShowMessage(MessageKind kind, const std::string& text,
                            MessageButtons buttons) override;
  std::optional<std::string> SelectFolder(const std::string& caption) override;
  void OpenAddress(const std::string& address) override;
  void ProcessMessages() override;
  void WaitAndProcessMessages(int64_t max_ms) override;
  void Terminate(int exit_code) override;
  NativeWindow WindowOf(const Form& form) override;
  void BlockSessionEnd(const Form& form, const std::string& reason) override;

 private:
  // Runs the form's `step`; an error it raises is shown in an error box.
  void Guarded(Form& form, void (Form::*step)());
  HWND Owner() const;

  HINSTANCE instance_;
  const Form* form_ = nullptr;
  // The form's window. Attach (toolkit_run_win32.cpp) sets its deleter and the
  // two calls on it below, so a program that never runs a form (the
  // uninstaller, with its message boxes alone) links none of the window's code.
  std::unique_ptr<FormWindow, void (*)(FormWindow*)> window_{nullptr, nullptr};
  bool (*dialog_key_)(FormWindow&, const MSG&) = nullptr;
  void (*shutdown_block_)(FormWindow&, const std::string&) = nullptr;
  bool task_dialog_allowed_ = true;
  bool terminated_ = false;
  int exit_code_ = 0;
};

}  // namespace zipsetup::ui::win32
