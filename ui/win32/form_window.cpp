#include "ui/win32/form_window.h"

#include <windows.h>
// windows.h first: the other system headers build on it.
#include <windowsx.h>

#include <algorithm>

#include "system/win32/utf.h"
#include "ui/win32/dpi_win32.h"
#include "ui/win32/last_error.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::UniqueWindow;
using zipsetup::win32::Widen;

constexpr wchar_t kWindowClass[] = L"ZipSetupForm";
constexpr int kFirstChildId = 1000;

void RegisterWindowClass(HINSTANCE instance, WNDPROC proc) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(instance, kWindowClass, &existing)) return;
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = proc;
  wc.hInstance = instance;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  wc.hIcon = ::LoadIconW(instance, MAKEINTRESOURCEW(1));  // the program's icon, when it has one
  wc.lpszClassName = kWindowClass;
  if (!::RegisterClassExW(&wc)) ThrowLastError("register the window class", "RegisterClassExW");
}

RECT BoundsOf(const Control& c) {
  return RECT{c.left(), c.top(), c.left() + c.width(), c.top() + c.height()};
}

MouseButton ButtonOf(UINT message) {
  switch (message) {
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return MouseButton::kRight;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
      return MouseButton::kMiddle;
    default:
      return MouseButton::kLeft;
  }
}

}  // namespace

FormWindow::FormWindow(Form& form, HINSTANCE instance, ErrorReport report)
    : form_(form), report_(std::move(report)), router_(form) {
  RegisterWindowClass(instance, &FormWindow::WindowProc);
  const Color c = form.color();
  background_brush_.reset(::CreateSolidBrush(RGB(c.r, c.g, c.b)));

  // A popup has no frame: the window is exactly the client area. The system
  // menu gives the taskbar button its Close; CONTROLPARENT lets Tab reach the
  // controls.
  HWND hwnd = ::CreateWindowExW(
      WS_EX_APPWINDOW | WS_EX_CONTROLPARENT, kWindowClass, Widen(form.caption()).c_str(),
      WS_POPUP | WS_CLIPCHILDREN | WS_SYSMENU | WS_MINIMIZEBOX, form.left(), form.top(),
      form.client_width(), form.client_height(), nullptr, nullptr, instance, this);
  if (!hwnd) ThrowLastError("create the setup window", "CreateWindowExW");
  window_.reset(hwnd);
  try {
    // Laid out for the display the window is on before anything is drawn or
    // measured; the observers are not attached yet, so this only sets sizes.
    const int dpi = WindowDpi(hwnd);
    if (dpi != form_.dpi()) form_.ApplyScale(dpi);
    fonts_ = std::make_unique<FontCache>(form_.dpi());
    buffer_ = std::make_unique<BackBuffer>(form_.client_width(), form_.client_height());
    ::SetWindowPos(hwnd, nullptr, form_.left(), form_.top(), form_.client_width(),
                   form_.client_height(), SWP_NOZORDER | SWP_NOACTIVATE);
    CreateChildren();
    CreateStandIns(instance);
  } catch (...) {
    // No destructor runs for a half-built object: unhook the windows first.
    Unhook();
    throw;
  }
  for (const auto& control : form_.controls()) {
    FitToContent(*control, buffer_->dc(), *fonts_);
    if (!control->IsWindowed()) painted_.emplace_back(control.get(), BoundsOf(*control));
  }
  for (auto& child : children_) {
    if (child.stand_in()) SyncStandIn(child);
  }
  form_.on_control_changed = [this](Control& control) { OnControlChanged(control); };
  form_.on_bounds_changed = [this] { OnBoundsChanged(); };
}

FormWindow::~FormWindow() {
  form_.on_control_changed = nullptr;
  form_.on_bounds_changed = nullptr;
  Unhook();
  children_.clear();
  window_.reset();
}

void FormWindow::Unhook() {
  // Messages sent while the windows go down find no object any more.
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
  for (auto& child : children_) {
    if (child.stand_in()) ::SetWindowLongPtrW(child.window.get(), GWLP_USERDATA, 0);
  }
}

void FormWindow::CreateChildren() {
  std::vector<Control*> windowed;
  for (const auto& control : form_.controls()) {
    if (control->IsWindowed()) windowed.push_back(control.get());
  }
  // Creation order is the z-order among siblings, which is the Tab order.
  SortInTabOrder(windowed);
  const HINSTANCE instance =
      reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(window_.get(), GWLP_HINSTANCE));
  children_.reserve(windowed.size());
  const NativeContext context = Context();
  for (Control* control : windowed) {
    std::unique_ptr<NativeControl> native = MakeNativeControl(*control);
    if (!native) continue;
    const int id = kFirstChildId + static_cast<int>(children_.size());
    HWND hwnd = native->Create(window_.get(), id, instance, context);
    if (!hwnd) continue;
    children_.push_back(Child{control, UniqueWindow(hwnd), std::move(native)});
    children_.back().native->Sync(context);
  }
}

NativeContext FormWindow::Context() const {
  return NativeContext{buffer_->dc(), fonts_->ControlFont(), form_.dpi()};
}

HWND FormWindow::ChildWindow(const Control& control) const {
  for (const auto& child : children_) {
    if (child.control == &control) return child.window.get();
  }
  return nullptr;
}

const FormWindow::Child* FormWindow::ChildOfWindow(HWND window) const {
  // The edit field of a combo box is a grandchild: walk up to our own child.
  while (window && window != window_.get()) {
    for (const auto& child : children_) {
      if (child.window.get() == window) return &child;
    }
    window = ::GetParent(window);
  }
  return nullptr;
}

FormWindow::Child* FormWindow::ChildOfWindow(HWND window) {
  return const_cast<Child*>(static_cast<const FormWindow*>(this)->ChildOfWindow(window));
}

Control* FormWindow::FocusedControl() const {
  const Child* child = ChildOfWindow(::GetFocus());
  return child ? child->control : nullptr;
}

RECT& FormWindow::PaintedRect(const Control& control) {
  for (auto& [painted, rect] : painted_) {
    if (painted == &control) return rect;
  }
  return painted_.emplace_back(&control, RECT{}).second;
}

void FormWindow::OnControlChanged(Control& control) {
  for (auto& child : children_) {
    if (child.control == &control && child.native) child.native->Sync(Context());
  }
  if (control.IsWindowed()) return;
  FitToContent(control, buffer_->dc(), *fonts_);
  // Redraw where it was and where it is now, and its focus cue.
  RECT& before = PaintedRect(control);
  Invalidate(before);
  before = BoundsOf(control);
  Invalidate(before);
  for (auto& child : children_) {
    if (!child.stand_in()) continue;
    const auto& parts = child.control->parts();
    if (child.control == &control ||
        std::find(parts.begin(), parts.end(), &control) != parts.end()) {
      SyncStandIn(child);
      if (child.control == FocusedPainted()) Invalidate(child.placed);
    }
  }
}

void FormWindow::OnBoundsChanged() {
  if (moving_) return;
  ::SetWindowPos(window_.get(), nullptr, form_.left(), form_.top(), form_.client_width(),
                 form_.client_height(), SWP_NOZORDER | SWP_NOACTIVATE);
  if (buffer_->width() != form_.client_width() || buffer_->height() != form_.client_height()) {
    buffer_ = std::make_unique<BackBuffer>(form_.client_width(), form_.client_height());
    Invalidate(RECT{0, 0, form_.client_width(), form_.client_height()});
  }
}

void FormWindow::OnDpiChanged(int dpi, const RECT& suggested) {
  if (dpi != form_.dpi()) {
    // The windowed controls take the new font before the old one goes.
    auto fonts = std::make_unique<FontCache>(dpi);
    for (auto& child : children_) {
      if (child.stand_in()) continue;
      ::SendMessageW(child.window.get(), WM_SETFONT, reinterpret_cast<WPARAM>(fonts->ControlFont()),
                     FALSE);
    }
    fonts_ = std::move(fonts);
    form_.ApplyScale(dpi);
    for (auto& child : children_) {
      if (!child.native) continue;
      child.native->Prepare(Context());
      child.native->Sync(Context());
    }
  }
  form_.SetBounds(suggested.left, suggested.top, form_.client_width(), form_.client_height());
  ::RedrawWindow(window_.get(), nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
}

void FormWindow::Show() {
  RECT work{0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN)};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  const int left = work.left + (work.right - work.left - form_.client_width()) / 2;
  const int top = work.top + (work.bottom - work.top - form_.client_height()) / 2;
  form_.SetBounds(left, top, form_.client_width(), form_.client_height());
  ::ShowWindow(window_.get(), SW_SHOWNORMAL);
  ::SetForegroundWindow(window_.get());
  if (const Control* first = form_.first_focus()) {
    if (HWND focus = ChildWindow(*first)) ::SetFocus(focus);
  }
  ::UpdateWindow(window_.get());
}

uint32_t FormWindow::RenderedPixel(int x, int y) {
  const RECT all{0, 0, buffer_->width(), buffer_->height()};
  PaintForm(form_, *fonts_, *buffer_, all, FocusedPainted());
  return buffer_->Pixel(x, y);
}

void FormWindow::Paint() {
  zipsetup::win32::PaintScope paint(window_.get());
  const RECT& area = paint.area();
  if (area.right <= area.left || area.bottom <= area.top) return;
  PaintForm(form_, *fonts_, *buffer_, area, FocusedPainted());
  ::BitBlt(paint.dc(), area.left, area.top, area.right - area.left, area.bottom - area.top,
           buffer_->dc(), area.left, area.top, SRCCOPY);
}

void FormWindow::OnCommand(WORD id, WORD code) {
  const int index = id - kFirstChildId;
  if (index < 0 || index >= static_cast<int>(children_.size())) return;
  if (NativeControl* native = children_[static_cast<size_t>(index)].native.get()) {
    native->Command(code);
  }
}

bool FormWindow::SetCursorFor(HWND under, WORD hit) {
  if (hit != HTCLIENT) return false;
  Cursor cursor = Cursor::kDefault;
  const Child* child = ChildOfWindow(under);
  if (under == window_.get() || (child && child->stand_in())) {
    POINT at;
    ::GetCursorPos(&at);
    ::ScreenToClient(window_.get(), &at);
    cursor = router_.CursorAt(at.x, at.y);
  } else if (child) {
    cursor = child->control->cursor();
    // The edit field of a combo box keeps its own I-beam unless told otherwise.
    if (cursor == Cursor::kDefault) return false;
  } else {
    return false;
  }
  ::SetCursor(::LoadCursorW(nullptr, cursor == Cursor::kHand ? IDC_HAND : IDC_ARROW));
  return true;
}

void FormWindow::SetShutdownBlock(const std::string& reason) {
  if (reason.empty()) {
    if (blocking_shutdown_) ::ShutdownBlockReasonDestroy(window_.get());
    blocking_shutdown_ = false;
    return;
  }
  blocking_shutdown_ = true;
  ::ShutdownBlockReasonCreate(window_.get(), zipsetup::win32::Widen(reason).c_str());
}

LRESULT CALLBACK FormWindow::WindowProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lparam);
    ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<FormWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (!self || !self->window_) return ::DefWindowProcW(hwnd, message, wparam, lparam);
  // No C++ error may unwind through the system's frames: report it and go on.
  LRESULT result = 0;
  self->Guarded([&] { result = self->Handle(message, wparam, lparam); });
  return result;
}

LRESULT FormWindow::Handle(UINT message, WPARAM wparam, LPARAM lparam) {
  HWND hwnd = window_.get();
  switch (message) {
    case WM_ERASEBKGND:
      return 1;  // the back buffer covers everything
    case WM_PAINT:
      Paint();
      return 0;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      ::SetCapture(hwnd);
      router_.Press(ButtonOf(message), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_MBUTTONUP:
      // Our own release of the capture must not count as losing it.
      releasing_capture_ = true;
      if (::GetCapture() == hwnd) ::ReleaseCapture();
      releasing_capture_ = false;
      router_.Release(ButtonOf(message), GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_MOUSEMOVE:
      if (!tracking_leave_) {
        TRACKMOUSEEVENT track{sizeof track, TME_LEAVE, hwnd, 0};
        tracking_leave_ = ::TrackMouseEvent(&track) != FALSE;
      }
      router_.Move(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
      return 0;
    case WM_MOUSELEAVE:
      tracking_leave_ = false;
      router_.Leave();
      return 0;
    case WM_CAPTURECHANGED:
      if (!releasing_capture_ && reinterpret_cast<HWND>(lparam) != hwnd) router_.CancelCapture();
      return 0;
    case WM_SETCURSOR:
      if (SetCursorFor(reinterpret_cast<HWND>(wparam), LOWORD(lparam))) return TRUE;
      break;
    case WM_COMMAND:
      if (lparam != 0) OnCommand(LOWORD(wparam), HIWORD(wparam));
      return 0;
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN: {
      // Check boxes and buttons sit on the form's own colour.
      const Color c = form_.color();
      ::SetBkColor(reinterpret_cast<HDC>(wparam), RGB(c.r, c.g, c.b));
      return reinterpret_cast<LRESULT>(background_brush_.get());
    }
    case WM_MOVE: {
      RECT bounds;
      ::GetWindowRect(hwnd, &bounds);
      if (bounds.left != form_.left() || bounds.top != form_.top()) {
        moving_ = true;
        form_.SetBounds(bounds.left, bounds.top, form_.client_width(), form_.client_height());
        moving_ = false;
      }
      return 0;
    }
    case WM_ACTIVATE:
      // Give the focus back to the control that had it when the user returns.
      if (LOWORD(wparam) == WA_INACTIVE) {
        focus_before_deactivate_ = ::GetFocus();
      } else if (focus_before_deactivate_ && ::IsChild(hwnd, focus_before_deactivate_)) {
        ::SetFocus(focus_before_deactivate_);
        return 0;
      }
      break;
    case WM_CLOSE:
      form_.Close();  // the form decides; the event loop ends when it closed
      return 0;
    case WM_QUERYENDSESSION:
      return blocking_shutdown_ ? FALSE : TRUE;
    case WM_ENDSESSION:
      // The session ends now; once this returns the process may be gone.
      if (wparam) form_.DoEndSession();
      return 0;
    case WM_DPICHANGED:
      OnDpiChanged(HIWORD(wparam), *reinterpret_cast<const RECT*>(lparam));
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

}  // namespace zipsetup::ui::win32
