/*
 * Finds the setup window's controls by their text or class and reads their state from outside the
 * process. The child windows are listed anew for each search, because controls can change while
 * the setup runs. Searches that must succeed end in Fail, while ControlWithText and Focus report
 * an absence in their result.
 */
#include "tests/e2e/driver/controls.h"

#include <cwchar>

#include "tests/e2e/driver/output.h"
#include "tests/e2e/driver/poll.h"
#include "tests/e2e/driver/setup_window.h"
#include "tests/e2e/driver/text.h"
#include "tests/e2e/driver/window_search.h"

namespace driver {

namespace {

// What the failure message lists: the texts of the shown children.
std::string ShownTexts() {
  std::string texts;
  for (HWND child : Children(Window())) {
    const std::wstring text = TextOf(child);
    if (IsWindowVisible(child) && !text.empty()) texts += " " + Quoted(text);
  }
  return texts;
}

}  // namespace

HWND ControlWithText(const std::wstring& text) {
  HWND found = nullptr;
  for (HWND child : Children(Window())) {
    if (TextOf(child) == text) found = child;
  }
  return found;
}

HWND ShownControl(const std::wstring& text, int ms) {
  std::vector<HWND> shown;
  bool hidden = false;
  // Each round starts afresh, so the checks after the wait judge the last round alone. Two matches
  // keep the wait going as well, since one of them may still vanish.
  Poll(ms, [&] {
    shown.clear();
    hidden = false;
    for (HWND child : Children(Window())) {
      if (TextOf(child) != text) continue;
      // IsWindowVisible: the child and every window above it are shown.
      if (IsWindowVisible(child)) {
        shown.push_back(child);
      } else {
        hidden = true;
      }
    }
    return shown.size() == 1;
  });
  if (shown.size() > 1) {
    Fail(Quoted(text) + " names " + std::to_string(shown.size()) + " shown controls");
  }
  if (shown.empty() && hidden) Fail("the control " + Quoted(text) + " is hidden");
  if (shown.empty()) Fail("no control " + Quoted(text) + "; the window shows" + ShownTexts());
  return shown.front();
}

POINT MiddleOf(HWND control) {
  RECT area, client, part;
  GetWindowRect(control, &area);
  GetClientRect(Window(), &client);
  // GetWindowRect gives screen coordinates and GetClientRect client ones; the client rectangle is
  // mapped to the screen as two points so that the two can be intersected.
  MapWindowPoints(Window(), nullptr, reinterpret_cast<POINT*>(&client), 2);
  if (!IntersectRect(&part, &area, &client)) {
    Fail("the control " + Quoted(TextOf(control)) + " lies outside the window");
  }
  // For a control from x 100 to 300 in a client area that ends at 200, this gives 150; the
  // control's own middle, 200, would already be outside.
  return POINT{(part.left + part.right) / 2, (part.top + part.bottom) / 2};
}

HWND ComboBox() {
  for (HWND child : Children(Window())) {
    if (HasClass(child, L"ComboBox")) return child;
  }
  Fail("no combo box in the window");
}

std::vector<std::wstring> ComboItems(HWND combo) {
  DWORD_PTR count = 0;
  // The timeout keeps a hung setup from blocking the driver. CB_ERR is negative, hence the signed
  // cast of the unsigned result.
  if (!SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count) ||
      static_cast<LRESULT>(count) == CB_ERR) {
    Fail("cannot count the combo box's entries");
  }
  std::vector<std::wstring> items;
  for (WPARAM i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 2000, &length);
    if (static_cast<LRESULT>(length) == CB_ERR) Fail("cannot read entry " + std::to_string(i));
    // The reported length leaves out the terminating null, which CB_GETLBTEXT writes too.
    std::wstring text(length + 1, L'\0');
    SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    // The reported length may exceed the real one, so the text is cut at its first null: "abc" in
    // a buffer of four becomes three characters.
    text.resize(std::wcslen(text.c_str()));
    items.push_back(text);
  }
  return items;
}

std::pair<std::wstring, std::wstring> Focus() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(Window(), nullptr), &info) || !info.hwndFocus) {
    return {L"(none)", L""};
  }
  HWND focus = info.hwndFocus;
  HWND parent = GetParent(focus);
  // The keyboard focus sits in the combo box's inner edit field, so its parent is reported
  // instead.
  if (parent && HasClass(parent, L"ComboBox")) focus = parent;
  return {ClassOf(focus), TextOf(focus)};
}

}  // namespace driver
