// Steps that use the keyboard.
#include <windows.h>

#include <string>
#include <vector>

#include "tests/e2e/driver/commands.h"
#include "tests/e2e/driver/controls.h"
#include "tests/e2e/driver/input.h"
#include "tests/e2e/driver/output.h"
#include "tests/e2e/driver/poll.h"
#include "tests/e2e/driver/setup_window.h"
#include "tests/e2e/driver/text.h"
#include "tests/e2e/driver/window_search.h"

namespace driver::step {

namespace {

struct NamedKeys {
  const char* name;
  std::vector<WORD> keys;  // pressed in order, released in reverse
};

const NamedKeys kKeys[] = {
    {"tab", {VK_TAB}},      {"shift+tab", {VK_SHIFT, VK_TAB}}, {"space", {VK_SPACE}},
    {"enter", {VK_RETURN}}, {"escape", {VK_ESCAPE}},           {"alt+f4", {VK_MENU, VK_F4}},
};

// The keys go to the focused control: the edit field gets the focus by a
// click, then its text is selected so that the first key replaces it.
void SelectComboText(HWND combo) {
  RECT box;
  GetWindowRect(combo, &box);
  SetForegroundWindow(Window());
  ClickAt(POINT{box.left + 20, (box.top + box.bottom) / 2}, false);
  Sleep(50);
  SendMessageTimeoutW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1), SMTO_ABORTIFHUNG, 2000, nullptr);
}

}  // namespace

void Key(const Args& args) {
  const std::string name = args.Text("NAME");
  for (const NamedKeys& named : kKeys) {
    if (name != named.name) continue;
    SetForegroundWindow(Window());
    PressKeys(named.keys, name);
    Sleep(150);
    return;
  }
  Fail("unknown key \"" + name + "\"");
}

void Type(const Args& args) {
  const std::wstring text = args.WideText("TEXT");
  const HWND combo = ComboBox();
  SelectComboText(combo);
  TypeCharacters(text);
  // The edit field handles the keys in its own time: wait until it holds the text.
  if (!Poll(3000, [&] { return TextOf(combo) == text; })) {
    Fail("the combo box holds " + Quoted(TextOf(combo)) + " after typing " + Quoted(text));
  }
  Print("typed " + Quoted(text));
}

}  // namespace driver::step
