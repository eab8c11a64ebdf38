// Steps that use the mouse: at a point of the client area, or on a control
// named by its window text.
#include <windows.h>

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

// How long a named control may take to show with its text: a step right
// after another finds the window still catching up.
constexpr int kControlWaitMs = 3000;

// The middle of the shown control with this text; prints where it is, so
// that a failed run's output tells which point the pointer went to.
POINT ControlPoint(const std::wstring& text) {
  const POINT at = MiddleOf(ShownControl(text, kControlWaitMs));
  const POINT client = ClientPoint(at);
  Print("control " + Quoted(text) + " at " + std::to_string(client.x) + " " +
        std::to_string(client.y));
  return at;
}

void WaitUntilMovedBy(const RECT& before, int dx, int dy) {
  RECT after{};
  if (!Poll(3000, [&] {
        after = WindowRect();
        return after.left == before.left + dx && after.top == before.top + dy;
      })) {
    Fail("the window did not move by " + std::to_string(dx) + "," + std::to_string(dy) + ": from " +
         std::to_string(before.left) + "," + std::to_string(before.top) + " to " +
         std::to_string(after.left) + "," + std::to_string(after.top));
  }
  Print("moved to " + std::to_string(after.left) + " " + std::to_string(after.top));
}

}  // namespace

void Click(const Args& args) {
  ClickAt(ScreenPoint(args.Number("X"), args.Number("Y")), args.Flag("right"));
}

void ClickControl(const Args& args) {
  ClickAt(ControlPoint(args.WideText("TEXT")), args.Flag("right"));
}

void Move(const Args& args) { MoveTo(ScreenPoint(args.Number("X"), args.Number("Y"))); }

void MoveControl(const Args& args) { MoveTo(ControlPoint(args.WideText("TEXT"))); }

void Drag(const Args& args) {
  const int dx = args.Number("DX"), dy = args.Number("DY");
  const bool right = args.Flag("right");
  const RECT before = WindowRect();
  const POINT start = ScreenPoint(args.Number("X"), args.Number("Y"));
  MoveTo(start);
  PressButton(right);
  Sleep(50);
  for (int i = 1; i <= 5; ++i) MoveTo(POINT{start.x + dx * i / 5, start.y + dy * i / 5});
  ReleaseButton(right);
  WaitUntilMovedBy(before, dx, dy);
}

}  // namespace driver::step
