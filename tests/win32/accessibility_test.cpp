// What a screen reader learns about the setup window's painted controls,
// asked the way screen readers ask (AccessibleObjectFromWindow), from inside
// the process that made the window: the roles, names and states of the arrow
// buttons, the link, the texts and the check mark, as the window changes.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <gtest/gtest.h>
#include <oleacc.h>

#include <string>
#include <vector>

#include "app/frm_main.h"
#include "build_settings.h"
#include "core/fake_services.h"
#include "system/win32/com_ptr.h"
#include "system/win32/system_library_win32.h"
#include "system/win32/utf.h"
#include "ui/win32/toolkit_win32.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::ComInit;
using zipsetup::win32::ComPtr;
using zipsetup::win32::Narrow;

// Names the object itself rather than one of its children, which is what the helpers below ask
// about. Only vt and lVal are filled in: VT_I4 says that lVal is the member to read.
VARIANT Self() {
  VARIANT self;
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  return self;
}

// Builds a fresh form and its windows for each test. A test finds a control's object with
// Object(), then reads it through the static helpers, which turn COM results into plain values
// that EXPECT_EQ can compare and print.
class AccessibilityTest : public ::testing::Test {
 protected:
  // Runs once, before the first fixture is constructed, because the form's windows are made in the
  // member initialisers below.
  static void SetUpTestSuite() {
    zipsetup::win32::InitCommonControlsFromSystem(ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS);
  }

  // The object a screen reader gets for the window that stands for `control`.
  ComPtr<IAccessible> Object(const Control& control) {
    // A function that returns a value can't use gtest's ASSERT macros, so a failure is only
    // recorded here and an empty pointer goes back, for the test's own ASSERT_TRUE to stop on.
    ComPtr<IAccessible> object;
    HWND window = window_.ChildWindow(control);
    EXPECT_TRUE(window) << control.name() << " has no window";
    if (window) {
      // OBJID_CLIENT asks for the object of the client area, not of the whole window with its
      // frame. The constant is a negative LONG and the parameter a DWORD, hence the cast.
      const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                    __uuidof(IAccessible), object.put_void());
      EXPECT_EQ(hr, S_OK) << control.name();
    }
    return object;
  }
  static std::string Name(IAccessible& object) {
    BSTR name = nullptr;
    // An object without a name may answer with another success code than S_OK or with a null
    // string; both read as "". The BSTR belongs to the caller, so it is freed once its text is
    // copied.
    if (object.get_accName(Self(), &name) != S_OK || !name) return "";
    const std::string text = Narrow(name);
    SysFreeString(name);
    return text;
  }
  static long Role(IAccessible& object) {
    VARIANT role;
    VariantInit(&role);
    // A role may also come as a string, so the type is checked before lVal is read. The -1 for
    // failure equals none of the roles expected below.
    return object.get_accRole(Self(), &role) == S_OK && role.vt == VT_I4 ? role.lVal : -1;
  }
  static long State(IAccessible& object) {
    VARIANT state;
    VariantInit(&state);
    return object.get_accState(Self(), &state) == S_OK && state.vt == VT_I4 ? state.lVal : -1;
  }
  static std::string DefaultAction(IAccessible& object) {
    BSTR action = nullptr;
    // A refusal and a null string both become "", which is how the table of expected values writes
    // "no default action".
    if (object.get_accDefaultAction(Self(), &action) != S_OK || !action) return "";
    const std::string text = Narrow(action);
    SysFreeString(action);
    return text;
  }

  // The order of these members matters. COM is set up first and released last; services_ refers to
  // journal_, form_ to toolkit_ and services_, and window_ is what Attach returns for the finished
  // form_.
  ComInit com_;
  std::vector<std::string> journal_;
  zipsetup::testing::FakeServices services_{journal_};
  Win32Toolkit toolkit_{GetModuleHandleW(nullptr)};
  TfrmMain form_{toolkit_, services_, ProgramStart{}, false};
  FormWindow& window_ = toolkit_.Attach(form_);
};

TEST_F(AccessibilityTest, PaintedControlsAreAnnouncedByRoleAndName) {
  ASSERT_TRUE(com_.ok());
  window_.Show();
  struct Row {
    const Control* control;
    long role;
    std::string name;
    std::string action;
  } rows[] = {
      {&form_.lblInstall, ROLE_SYSTEM_PUSHBUTTON, "Install", "Press"},
      {&form_.lblClose, ROLE_SYSTEM_PUSHBUTTON, "Close", "Press"},
      {&form_.lblSite, ROLE_SYSTEM_LINK, std::string("by ") + settings::kPublisher + "\u00ae",
       "Jump"},
      {&form_.lblTitle, ROLE_SYSTEM_STATICTEXT, "Application Name", ""},
      {&form_.lblFolder, ROLE_SYSTEM_STATICTEXT, "Destination folder", ""},
      {&form_.lblSpace, ROLE_SYSTEM_STATICTEXT, "At least 0 of free disk space is required.", ""},
      {&form_.imgOk, ROLE_SYSTEM_GRAPHIC, "Installation complete", ""},
  };
  for (const Row& row : rows) {
    // Role, Name and DefaultAction don't say which control they were asked about, so the trace
    // adds its name to a failure.
    SCOPED_TRACE(row.control->name());
    ComPtr<IAccessible> object = Object(*row.control);
    ASSERT_TRUE(object);
    EXPECT_EQ(Role(*object.get()), row.role);
    EXPECT_EQ(Name(*object.get()), row.name);
    EXPECT_EQ(DefaultAction(*object.get()), row.action);
  }
  // The buttons and the link take the focus and act; the texts do neither.
  for (const Control* control : {&form_.lblInstall, &form_.lblClose, &form_.lblSite}) {
    // The temporary ComPtr lives to the end of this statement, so the object is still held while
    // State reads it.
    const long state = State(*Object(*control).get());
    EXPECT_TRUE(state & STATE_SYSTEM_FOCUSABLE) << control->name();
    EXPECT_FALSE(state & (STATE_SYSTEM_UNAVAILABLE | STATE_SYSTEM_INVISIBLE)) << control->name();
  }
  EXPECT_FALSE(State(*Object(form_.lblTitle).get()) & STATE_SYSTEM_FOCUSABLE);
  // The mark already has its window, role and name while it is hidden; the state bit is what tells
  // a reader that it isn't on screen.
  EXPECT_TRUE(State(*Object(form_.imgOk).get()) & STATE_SYSTEM_INVISIBLE) << "shown at the end";
  // No stand-in for what is only drawing: the shapes and the emblem.
  EXPECT_FALSE(window_.ChildWindow(form_.shpInstall1));
  EXPECT_FALSE(window_.ChildWindow(form_.Image1));
}

TEST_F(AccessibilityTest, TheInstallButtonCoversItsShapes) {
  ASSERT_TRUE(com_.ok());
  window_.Show();
  ComPtr<IAccessible> install = Object(form_.lblInstall);
  ASSERT_TRUE(install);
  LONG left = 0, top = 0, width = 0, height = 0;
  // accLocation answers in screen coordinates, so the client area's origin is taken off below.
  // With that origin at (100, 80), the expected left is 141 and the expected top 512.
  ASSERT_EQ(install->accLocation(&left, &top, &width, &height, Self()), S_OK);
  POINT origin{0, 0};
  ClientToScreen(window_.hwnd(), &origin);
  // The bar from x 41 to the arrowhead's tip at 576, 57 high.
  EXPECT_EQ(left - origin.x, 41);
  EXPECT_EQ(top - origin.y, 432);
  EXPECT_EQ(width, 576 - 41);
  EXPECT_EQ(height, 57);
}

TEST_F(AccessibilityTest, StatesAndNamesFollowTheWindow) {
  ASSERT_TRUE(com_.ok());
  window_.Show();
  // These three pointers are fetched once and asked again after each change, so the test fails if
  // an object keeps the text or state it had when it was made.
  ComPtr<IAccessible> install = Object(form_.lblInstall);
  ComPtr<IAccessible> progress = Object(form_.lblProgress);
  ComPtr<IAccessible> mark = Object(form_.imgOk);
  ASSERT_TRUE(install && progress && mark);
  EXPECT_TRUE(State(*progress.get()) & STATE_SYSTEM_INVISIBLE);

  // The run as the window shows it: the objects got before tell the new state.
  form_.lblInstall.SetText("Installing . . .");
  // A control that can't be acted on has to be reported as unavailable, not just renamed.
  form_.lblInstall.SetActionable(false);
  form_.lblProgress.SetVisible(true);
  form_.lblProgress.SetText("Extracting bin\\App.exe . . .");
  EXPECT_EQ(Name(*install.get()), "Installing . . .");
  EXPECT_TRUE(State(*install.get()) & STATE_SYSTEM_UNAVAILABLE);
  EXPECT_EQ(Name(*progress.get()), "Extracting bin\\App.exe . . .");
  EXPECT_FALSE(State(*progress.get()) & STATE_SYSTEM_INVISIBLE);

  form_.lblInstall.SetText("Installation incomplete");
  EXPECT_EQ(Name(*install.get()), "Installation incomplete");
  form_.lblInstall.SetText("Successfully Installed");
  form_.imgOk.SetVisible(true);
  EXPECT_EQ(Name(*install.get()), "Successfully Installed");
  EXPECT_FALSE(State(*mark.get()) & STATE_SYSTEM_INVISIBLE);

  // Focus, as Tab gives it.
  ComPtr<IAccessible> close = Object(form_.lblClose);
  ASSERT_TRUE(close);
  // Checked before the focus moves, so that the check after SetFocus proves a change.
  EXPECT_FALSE(State(*close.get()) & STATE_SYSTEM_FOCUSED);
  SetFocus(window_.ChildWindow(form_.lblClose));
  EXPECT_TRUE(State(*close.get()) & STATE_SYSTEM_FOCUSED);
  // The toolkit must agree with the system: it maps the focused window back to the control it
  // stands for.
  EXPECT_EQ(window_.FocusedControl(), &form_.lblClose);
}

TEST_F(AccessibilityTest, TheDefaultActionClicksWhatCanBeClicked) {
  ASSERT_TRUE(com_.ok());
  window_.Show();
  int clicks = 0;
  // Replaces any handler the form has set, so a click here is counted and starts no install.
  form_.lblInstall.on_click = [&] { ++clicks; };
  ComPtr<IAccessible> install = Object(form_.lblInstall);
  ASSERT_TRUE(install);
  // The click runs after the call returns, from the event loop.
  EXPECT_EQ(install->accDoDefaultAction(Self()), S_OK);
  // Still 0, since the action has only been queued; ProcessMessages then delivers it.
  EXPECT_EQ(clicks, 0);
  toolkit_.ProcessMessages();
  EXPECT_EQ(clicks, 1);
  form_.lblInstall.SetActionable(false);
  install->accDoDefaultAction(Self());
  // The queue is run again because a wrongly accepted click would arrive only now; without this
  // the count would prove nothing.
  toolkit_.ProcessMessages();
  EXPECT_EQ(clicks, 1) << "an install that has started is not started again";
  EXPECT_NE(Object(form_.lblTitle)->accDoDefaultAction(Self()), S_OK) << "a text does nothing";
}

TEST_F(AccessibilityTest, AnObjectOutlivesItsWindowSafely) {
  ASSERT_TRUE(com_.ok());
  ComPtr<IAccessible> close = Object(form_.lblClose);
  ASSERT_TRUE(close);
  // Takes the window away while the test still holds a reference to its object. The object must
  // stay callable and answer with an error.
  toolkit_.Detach();
  BSTR name = nullptr;
  EXPECT_EQ(close->get_accName(Self(), &name), RPC_E_DISCONNECTED);
  // The failed call must leave the out parameter null, so a caller has no string to free.
  EXPECT_EQ(name, nullptr);
}

}  // namespace
}  // namespace zipsetup::ui::win32
