// Steps that check the state of the setup window's controls.
#include <windows.h>

#include <string>

#include "tests/e2e/driver/accessible.h"
#include "tests/e2e/driver/commands.h"
#include "tests/e2e/driver/controls.h"
#include "tests/e2e/driver/output.h"
#include "tests/e2e/driver/poll.h"
#include "tests/e2e/driver/setup_window.h"
#include "tests/e2e/driver/text.h"
#include "tests/e2e/driver/window_search.h"

namespace driver::step {

namespace {

std::string FocusLine(const std::pair<std::wstring, std::wstring>& focus) {
  return "focus " + Narrow(focus.first) + ": " + Narrow(focus.second);
}

}  // namespace

void ExpectChecked(const Args& args) {
  const std::wstring caption = args.WideText("TEXT");
  const bool want = args.Text("0|1") == "1";
  HWND box = ControlWithText(caption);
  if (!box) Fail("no check box " + Quoted(caption));
  DWORD_PTR state = 0;
  SendMessageTimeoutW(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
  // Just BST_CHECKED counts as ticked; a box in the indeterminate state is taken as unticked.
  if ((state == BST_CHECKED) != want) {
    Fail(Quoted(caption) + " is " + (state == BST_CHECKED ? "ticked" : "unticked"));
  }
  Print(Quoted(caption) + " " + (want ? "ticked" : "unticked"));
}

// Looks once without polling here, so the text must already be in place; WaitTextStart is the step
// that waits.
void CheckText(const Args& args) {
  const std::wstring want = args.WideText("TEXT");
  if (!ControlWithText(want)) Fail("no control with the text " + Quoted(want));
  Print("found " + Quoted(want));
}

void WaitTextStart(const Args& args) {
  const std::wstring want = args.WideText("TEXT");
  std::wstring found;
  const bool seen = Poll(args.Number("MS"), [&] {
    // The children are listed afresh in each round, because controls may be created or change
    // their text during the wait.
    for (HWND child : Children(Window())) {
      const std::wstring text = TextOf(child);
      // A text shorter than the wanted start compares unequal: "Copy" is found in "Copying files"
      // but not in "Co". An empty start matches the first child.
      if (text.compare(0, want.size(), want) == 0) {
        found = text;
        return true;
      }
    }
    return false;
  });
  if (!seen) Fail("no control's text begins with " + Quoted(want));
  Print("text: " + Narrow(found));
}

void ListItems(const Args&) {
  for (const std::wstring& item : ComboItems(ComboBox())) Print("item: " + Narrow(item));
}

void ShowFocus(const Args&) { Print(FocusLine(Focus())); }

void ExpectFocus(const Args& args) {
  const std::wstring want = args.WideText("TEXT");
  std::pair<std::wstring, std::wstring> got;
  // The assignment inside the test keeps the last focus read, so that after a time-out the output
  // and the failure name the control that really had it.
  const bool found = Poll(args.Number("MS"), [&] { return (got = Focus()).second == want; });
  // Printed before the verdict, so the output shows the focus whether the step passes or fails.
  Print(FocusLine(got));
  if (!found) {
    Fail("the focus is on " + Quoted(got.second) + " (" + Narrow(got.first) + "), not on " +
         Quoted(want));
  }
}

// Finds the control by its window text, then demands that its accessible object gives exactly that
// text as its name, along with the numeric role. A right name with another role fails as well.
void ExpectAccessible(const Args& args) {
  const std::wstring want = args.WideText("TEXT");
  const long want_role = args.Number("ROLE");
  HWND control = ControlWithText(want);
  if (!control) Fail("no control " + Quoted(want));
  const auto [name, role] = AccessibleNameAndRole(control);
  Print("accessible " + Quoted(name) + " role " + std::to_string(role));
  if (name != want || role != want_role) {
    Fail("the object of " + Quoted(want) + " is " + Quoted(name) + " role " + std::to_string(role) +
         ", not role " + std::to_string(want_role));
  }
}

}  // namespace driver::step
