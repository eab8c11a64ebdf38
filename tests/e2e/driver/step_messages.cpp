// Steps on the message boxes and dialogs that the setup shows.
#include <windows.h>

#include <string>

#include "tests/e2e/driver/commands.h"
#include "tests/e2e/driver/output.h"
#include "tests/e2e/driver/poll.h"
#include "tests/e2e/driver/text.h"
#include "tests/e2e/driver/window_search.h"

namespace driver::step {

namespace {

// Waits for a dialog box, prints "message: TITLE: TEXT" and gives the box.
HWND WaitAndPrintMessage(int ms) {
  HWND dialog = nullptr;
  if (!Poll(ms, [&] { return (dialog = FindDialog()) != nullptr; })) {
    Fail("no message box within " + std::to_string(ms) + " ms");
  }
  // Let the box finish building its children before reading them (an
  // emulated program takes seconds).
  std::string text;
  Poll(15000, [&] { return !(text = DialogText(dialog)).empty(); });
  Print("message: " + Narrow(TextOf(dialog)) + ": " + Escaped(text));
  return dialog;
}

// The dialog's button whose caption, as ButtonKey reads it, is `key`.
HWND ButtonOf(HWND dialog, const std::wstring& key) {
  HWND button = nullptr;
  std::string seen;
  for (HWND child : Children(dialog)) {
    if (!HasClass(child, L"Button")) continue;
    seen += " " + Quoted(TextOf(child));
    if (ButtonKey(TextOf(child)) == key) button = child;
  }
  if (!button) Fail("no button " + Quoted(key) + " in the box; it has" + seen);
  return button;
}

}  // namespace

void ReadMessage(const Args& args) { WaitAndPrintMessage(args.Number("MS")); }

void ExpectMessage(const Args& args) {
  const std::string want = args.Text("TEXT");
  const HWND dialog = WaitAndPrintMessage(args.Number("MS"));
  const std::string text = Escaped(DialogText(dialog));
  if (text.find(want) == std::string::npos) {
    Fail("the message \"" + text + "\" does not hold \"" + want + "\"");
  }
}

void ExpectDialog(const Args& args) {
  const std::wstring caption = args.WideText("CAPTION");
  const int ms = args.Number("MS");
  if (!Poll(ms, [&] {
        HWND dialog = FindDialog();
        return dialog && TextOf(dialog) == caption;
      })) {
    HWND other = FindDialog();
    Fail("no dialog " + Quoted(caption) + " within " + std::to_string(ms) + " ms" +
         (other ? "; there is " + Quoted(TextOf(other)) : ""));
  }
  Print("dialog " + Quoted(caption));
}

void NoMessage(const Args& args) {
  if (Poll(args.Number("MS"), [] { return FindDialog() != nullptr; })) {
    Fail("a message box showed: " + Escaped(DialogText(FindDialog())));
  }
}

void Answer(const Args& args) {
  const std::wstring want = ButtonKey(args.WideText("BUTTON"));
  HWND dialog = nullptr;
  if (!Poll(5000, [&] { return (dialog = FindDialog()) != nullptr; })) {
    Fail("no message box to answer");
  }
  PostMessageW(ButtonOf(dialog, want), BM_CLICK, 0, 0);
  if (!Poll(5000, [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) {
    Fail("the message box stayed after pressing " + Quoted(want));
  }
  Print("answered " + Narrow(want));
}

}  // namespace driver::step
