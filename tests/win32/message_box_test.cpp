// Message boxes of the Win32 toolkit, answered by a helper thread that reads
// the box and presses one of its buttons as a user would. Yes/Cancel goes
// through the task dialog where comctl32 has one (Wine's always does), else
// it is asked with Yes and No.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cwctype>
#include <string>
#include <vector>

#include "system/thread.h"
#include "system/win32/system_library_win32.h"
#include "system/win32/utf.h"
#include "ui/win32/toolkit_win32.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::Narrow;

struct Seen {
  std::string caption;
  std::string text;     // the static children's texts, joined by line feeds
  std::string buttons;  // every button's label, "&" dropped, joined by "|"
};

std::wstring Plain(const std::wstring& label) {
  std::wstring out;
  for (wchar_t c : label) {
    if (c != L'&') out += c;
  }
  return out;
}

// Enumeration callbacks are stdcall on 32-bit Windows, which lambdas are not.
BOOL CALLBACK CollectChild(HWND child, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
  return TRUE;
}

// Waits for a dialog of this process, records it, and presses the button
// labelled `press` (or closes the box with Escape when `press` is empty).
class Answerer {
 public:
  explicit Answerer(std::wstring press) : press_(std::move(press)), thread_([this] { Run(); }) {}
  const Seen& seen() const { return seen_; }
  bool found() const { return found_; }

 private:
  static BOOL CALLBACK FindDialog(HWND window, LPARAM out) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    if (pid == GetCurrentProcessId() && IsWindowVisible(window) && wcscmp(name, L"#32770") == 0) {
      *reinterpret_cast<HWND*>(out) = window;
      return FALSE;
    }
    return TRUE;
  }
  void Run() {
    HWND dialog = nullptr;
    for (int i = 0; i < 200 && !dialog; ++i) {
      EnumWindows(FindDialog, reinterpret_cast<LPARAM>(&dialog));
      if (!dialog) Sleep(25);
    }
    if (!dialog) return;
    Sleep(100);  // let it finish building its children
    wchar_t text[1024] = {};
    GetWindowTextW(dialog, text, 1024);
    seen_.caption = Narrow(text);
    std::vector<HWND> children;
    EnumChildWindows(dialog, CollectChild, reinterpret_cast<LPARAM>(&children));
    HWND target = nullptr;
    for (HWND child : children) {
      wchar_t name[64] = {};
      GetClassNameW(child, name, 64);
      text[0] = L'\0';
      GetWindowTextW(child, text, 1024);
      if (_wcsicmp(name, L"Static") == 0 && text[0]) {
        seen_.text += (seen_.text.empty() ? "" : "\n") + Narrow(text);
      } else if (_wcsicmp(name, L"Button") == 0) {
        seen_.buttons += (seen_.buttons.empty() ? "" : "|") + Narrow(Plain(text));
        if (Plain(text) == press_) target = child;
      }
    }
    found_ = true;
    if (target) {
      PostMessageW(target, BM_CLICK, 0, 0);
    } else {
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    }
  }

  std::wstring press_;
  Seen seen_;
  std::atomic<bool> found_{false};
  Thread thread_;  // last: ends first, while the rest is still there
};

// True when comctl32 version 6 (with the task dialog) serves this process.
bool HasTaskDialog() {
  return GetProcAddress(GetModuleHandleW(L"comctl32.dll"), "TaskDialogIndirect") != nullptr;
}

class MessageBoxTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zipsetup::win32::InitCommonControlsFromSystem(ICC_STANDARD_CLASSES);
  }
  Win32Toolkit toolkit_{GetModuleHandleW(nullptr)};
};

TEST_F(MessageBoxTest, OkAndYesNoBoxesGiveTheButtonPressed) {
  struct Case {
    MessageKind kind;
    MessageButtons buttons;
    const wchar_t* press;
    MessageResult expected;
    const char* caption;
    const char* labels;
  };
  const Case cases[] = {
      {MessageKind::kError, MessageButtons::kOk, L"OK", MessageResult::kOk, "Error", "OK"},
      {MessageKind::kConfirmation, MessageButtons::kYesNo, L"Yes", MessageResult::kYes,
       "Confirmation", "Yes|No"},
      {MessageKind::kWarning, MessageButtons::kYesNo, L"No", MessageResult::kNo, "Warning",
       "Yes|No"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caption);
    Answerer answerer(c.press);
    const std::string text = "File \"Setup.dat\" not found!\rYou might need to download it.";
    EXPECT_EQ(toolkit_.ShowMessage(c.kind, text, c.buttons), c.expected);
    ASSERT_TRUE(answerer.found());
    EXPECT_EQ(answerer.seen().caption, c.caption);
    EXPECT_EQ(answerer.seen().buttons, c.labels);
    EXPECT_EQ(answerer.seen().text, text);
  }
}

TEST_F(MessageBoxTest, WithoutTheTaskDialogYesCancelIsAskedWithYesAndNo) {
  toolkit_.SetTaskDialogAllowedForTesting(false);
  for (const wchar_t* press : {L"Yes", L"No"}) {
    Answerer answerer(press);
    const MessageResult result =
        toolkit_.ShowMessage(MessageKind::kWarning, "Restart?", MessageButtons::kYesCancel);
    EXPECT_EQ(result, std::wstring(press) == L"Yes" ? MessageResult::kYes : MessageResult::kCancel);
    ASSERT_TRUE(answerer.found());
    EXPECT_EQ(answerer.seen().buttons, "Yes|No");
  }
}

TEST_F(MessageBoxTest, YesCancelGivesYesOrCancel) {
  for (const wchar_t* press : {L"Yes", L"Cancel", L"No"}) {
    const std::wstring button = press;
    // Without the task dialog the second button is No, which answers Cancel.
    if (HasTaskDialog() == (button == L"No")) continue;
    Answerer answerer(button);
    const MessageResult result =
        toolkit_.ShowMessage(MessageKind::kWarning, "Not accessible.\rRestart as administrator?",
                             MessageButtons::kYesCancel);
    EXPECT_EQ(result, button == L"Yes" ? MessageResult::kYes : MessageResult::kCancel)
        << Narrow(button);
    ASSERT_TRUE(answerer.found());
    EXPECT_EQ(answerer.seen().caption, "Warning");
    // Each line shows (the task dialog gets CR LF for the lone CR).
    EXPECT_NE(answerer.seen().text.find("Not accessible."), std::string::npos);
    EXPECT_NE(answerer.seen().text.find("Restart as administrator?"), std::string::npos);
    EXPECT_NE(answerer.seen().buttons.find(HasTaskDialog() ? "Cancel" : "No"), std::string::npos)
        << answerer.seen().buttons;
  }
}

}  // namespace
}  // namespace zipsetup::ui::win32
