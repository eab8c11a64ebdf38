// A top-level window of the toolkit: its bounds, caption, colour, controls in
// stacking order, and the lifecycle events. The close sequence (close query,
// close, release) is portable and lives here; what only a real window system
// can do goes through `Toolkit`.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/services.h"
#include "ui/controls.h"

namespace zipsetup::ui {

enum class MessageKind { kWarning, kError, kConfirmation, kInformation };
enum class MessageButtons { kOk, kYesNo, kYesCancel, kRetryCancel };
enum class MessageResult { kOk, kYes, kNo, kCancel, kRetry };
enum class CloseAction { kNone, kHide, kFree };

class Form;

// What the window toolkit does for a form beyond drawing it. The Win32 back
// end implements it; tests use a fake that answers message boxes by script.
class Toolkit {
 public:
  virtual ~Toolkit() = default;
  // A modal message box; the answer the user gave.
  virtual MessageResult ShowMessage(MessageKind kind, const std::string& text,
                                    MessageButtons buttons) = 0;
  // The folder dialog; nothing when the user cancels.
  virtual std::optional<std::string> SelectFolder(const std::string& caption) = 0;
  // Opens an address with the system's default handler (a shell open).
  virtual void OpenAddress(const std::string& address) = 0;
  // Handles every pending event once, from inside a handler.
  virtual void ProcessMessages() = 0;
  // Handles events as they come, for at most `max_ms` milliseconds.
  virtual void WaitAndProcessMessages(int64_t max_ms) = 0;
  // The event loop ends once the running handler returns; `exit_code` becomes
  // the program's exit status.
  virtual void Terminate(int exit_code) = 0;
  // The native handle of the form's window (0 before it exists).
  virtual NativeWindow WindowOf(const Form& form) = 0;
  // While `reason` is not empty, the end of the user's session (logoff,
  // shutdown) is refused with that reason shown; empty lifts the block.
  virtual void BlockSessionEnd(const Form& form, const std::string& reason) = 0;
};

// Orders `controls` for Tab: by their tab order, equal orders as given.
void SortInTabOrder(std::vector<Control*>& controls);

class Form : public ControlObserver {
 public:
  // The client size is the design size, at 96 DPI.
  Form(Toolkit& toolkit, std::string caption, int client_width, int client_height);
  ~Form() override;

  Toolkit& toolkit() { return toolkit_; }
  const std::string& caption() const { return caption_; }
  int left() const { return left_; }
  int top() const { return top_; }
  int client_width() const { return client_width_; }
  int client_height() const { return client_height_; }
  void SetBounds(int left, int top, int width, int height);
  Color color() const { return color_; }
  void SetColor(Color color) { color_ = color; }

  // Controls in stacking order, bottom first.
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }
  // The arguments by value: a string literal decays to a pointer, so the
  // controls of one kind share one instance of this template whatever the
  // lengths of their names and texts.
  template <typename T, typename... Args>
  T& Add(Args... args) {
    auto owned = std::make_unique<T>(std::move(args)...);
    T& ref = *owned;
    Adopt(std::move(owned));
    return ref;
  }
  Control* first_focus() const { return first_focus_; }
  void SetFirstFocus(Control* control) { first_focus_ = control; }

  // The display scale the form is laid out for, in dots per inch.
  int dpi() const { return dpi_; }
  // Lays the form out for `dpi`: the client size and every control's bounds
  // become their design values scaled (pictures are drawn anew at their new
  // size); the position stays. The back end calls it for the display the
  // window is on.
  void ApplyScale(int dpi);

  // The keyboard. The controls that Tab reaches now, in Tab order (windowed
  // and painted ones alike, by their tab order; equal orders keep stacking
  // order).
  std::vector<Control*> TabStops() const;
  // The tab stop after `from` (before it, backwards), round the end; from a
  // control that is no tab stop (or none), the first (last) one. Null when
  // nothing takes the focus.
  Control* NextTabStop(const Control* from, bool backwards) const;
  // Space, or Enter, on a focused button or painted control: its click, when
  // it is visible, enabled and actionable.
  void Activate(Control& control);
  // Enter with `focused` (null: none) having the keyboard: a button or a
  // painted control there is activated; anywhere else on_accept runs.
  void Accept(Control* focused);
  // Esc: on_cancel runs; without it, a close request.
  void Cancel();
  std::function<void()> on_accept;
  std::function<void()> on_cancel;

  // Mouse events on the form's own background.
  std::function<void(MouseButton, int x, int y)> on_mouse_down;
  std::function<void(int x, int y)> on_mouse_move;
  std::function<void(MouseButton, int x, int y)> on_mouse_up;

  // Lifecycle, called by the back end (or tests) in this order: Create once,
  // Show when first shown, then for each close request CloseQuery and, when
  // granted, Close; Destroy at the end of the program.
  virtual void DoCreate() {}
  virtual void DoShow() {}
  virtual void DoCloseQuery(bool& can_close) { (void)can_close; }
  virtual void DoClose(CloseAction& action) { (void)action; }
  virtual void DoDestroy() {}
  // The user's session ends now (logoff, shutdown), whatever the form wants:
  // the process may be ended as soon as this returns.
  virtual void DoEndSession() {}

  // A request to close, as from the system's close command: asks DoCloseQuery
  // and, when granted, runs DoClose; a resulting kFree ends the event loop
  // (exit status 0) once the running handler returns. True when it closed.
  // Once a close is granted, later requests (made while DoClose still runs)
  // count as granted and ask nothing.
  bool Close();
  bool closed() const { return closed_; }

  // Called by the back end when the form's bounds change.
  std::function<void()> on_bounds_changed;
  // Called after any control changed (the back end invalidates it).
  std::function<void(Control&)> on_control_changed;

  void ControlChanged(Control& control) override;

 private:
  // Takes the new control into the stacking order, above the others.
  void Adopt(std::unique_ptr<Control> control);

  Toolkit& toolkit_;
  std::string caption_;
  int left_ = 0;
  int top_ = 0;
  int client_width_;
  int client_height_;
  int design_width_;
  int design_height_;
  int dpi_ = kDesignDpi;
  Color color_ = kWhite;
  std::vector<std::unique_ptr<Control>> controls_;
  Control* first_focus_ = nullptr;
  bool closed_ = false;
  bool closing_ = false;
};

}  // namespace zipsetup::ui
