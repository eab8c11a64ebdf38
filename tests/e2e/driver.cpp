// The end-to-end driver: a Windows console program, run in the same Wine
// prefix as the setup, that steers the setup window as a user would. Its
// command line is a list of steps, run in order; the whole list is read
// first, so a misspelt step fails before anything is clicked. The first
// failing step ends the driver with exit status 1 and a line on stderr
// saying what failed.
//
//   only-from TEXT                  from here on, windows and dialogs count
//                                   only when their program's path holds TEXT
//                                   (so a test never steers another's window)
//   wait-window CLASS_OR_TITLE MS   wait for a visible top-level window; it
//                                   becomes the window the other steps use
//   click X Y [right]               press and release at client (X, Y)
//   click-control TEXT [right]      press and release in the middle of the
//                                   shown child window whose text is exactly
//                                   TEXT: a real control, or the stand-in
//                                   over a painted one (waits up to 3 s for
//                                   it; prints "control "TEXT" at X Y")
//   move X Y                        put the pointer at client (X, Y)
//   move-control TEXT               put the pointer in the middle of the
//                                   control, found as by click-control
//   drag X Y DX DY [right]          press at (X, Y), move by (DX, DY) in
//                                   steps, release; then wait until the
//                                   window has moved by (DX, DY)
//   read-message MS                 wait for a dialog box (#32770) and print
//                                   "message: TITLE: TEXT" (a carriage
//                                   return printed as \r, a line feed as \n)
//   expect-message TEXT MS          as read-message; fails unless the
//                                   printed text holds TEXT (written with
//                                   the same \r and \n)
//   answer BUTTON                   click the dialog's button labelled BUTTON
//                                   ("&Yes", "Yes" and "yes" all match "&Yes")
//                                   and wait until the dialog has gone
//   expect-dialog CAPTION MS        wait for a dialog box (#32770) with this
//                                   caption
//   no-message MS                   fails when a dialog box shows within MS
//   key NAME                        type a key: tab, shift+tab, space, enter,
//                                   escape or alt+f4
//   type TEXT                       select all text of the setup window's
//                                   combo box and type TEXT over it, one key
//                                   event per character, as a user would
//   expect-checked TEXT 0|1         fails unless the check box with this
//                                   caption is unticked (0) or ticked (1)
//   check-text TEXT                 fails unless a child window of the setup
//                                   window has exactly this text
//   wait-text-start TEXT MS         wait until a child window's text begins
//                                   with TEXT, and print "text: " and it
//   list-items                      print "item: TEXT" for each entry of the
//                                   setup window's combo box list, in order
//   pixel X Y                       print "pixel X Y RRGGBB" of the client
//   expect-pixel X Y RRGGBB         fails unless the pixel becomes exactly
//                                   that within 3 s
//   query-end-session allowed|refused  send the logoff query; fails unless
//                                   the window answers as expected
//   end-session                     tell the window the session ends now
//   count-pixels X Y W H RRGGBB     print "count N": the pixels of that colour
//                                   in the client rectangle
//   count-rows X Y W H RRGGBB       print "rows N": the rows of that client
//                                   rectangle that hold the colour (the
//                                   height of a text in it)
//   window-pos                      print "window LEFT TOP WIDTH HEIGHT"
//   focus                           print "focus CLASS: TEXT" of the window
//                                   with the keyboard focus in the setup
//                                   (the folder box for its edit field)
//   expect-focus TEXT MS            fails unless the focused window's text
//                                   becomes TEXT within MS
//   expect-accessible TEXT ROLE     ask the setup window's control whose
//                                   window text is TEXT for its object as a
//                                   screen reader does (AccessibleObjectFromWindow);
//                                   fails unless the object gives TEXT as its
//                                   name and ROLE (a number: 43 a push button,
//                                   30 a link) as its role
//   wait-exit MS                    wait until the window has gone
//   terminate                       end the process of the setup window, or
//                                   of the dialog box when there is no window
//                                   (the scripts' clean-up after a failure)
//   sleep MS
//
// X and Y are client coordinates in real pixels; MS are milliseconds.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/e2e/driver/args.h"
#include "tests/e2e/driver/commands.h"
#include "tests/e2e/driver/output.h"

namespace driver {

namespace {

// Each step's name, the shape of its arguments as the usage above writes
// them, and its handler.
constexpr Command kCommands[] = {
    {"only-from", "TEXT", step::OnlyFrom},
    {"wait-window", "CLASS_OR_TITLE MS", step::WaitWindow},
    {"click", "X Y [right]", step::Click},
    {"click-control", "TEXT [right]", step::ClickControl},
    {"move", "X Y", step::Move},
    {"move-control", "TEXT", step::MoveControl},
    {"drag", "X Y DX DY [right]", step::Drag},
    {"read-message", "MS", step::ReadMessage},
    {"expect-message", "TEXT MS", step::ExpectMessage},
    {"answer", "BUTTON", step::Answer},
    {"expect-dialog", "CAPTION MS", step::ExpectDialog},
    {"no-message", "MS", step::NoMessage},
    {"key", "NAME", step::Key},
    {"type", "TEXT", step::Type},
    {"expect-checked", "TEXT 0|1", step::ExpectChecked},
    {"check-text", "TEXT", step::CheckText},
    {"wait-text-start", "TEXT MS", step::WaitTextStart},
    {"list-items", "", step::ListItems},
    {"pixel", "X Y", step::Pixel},
    {"expect-pixel", "X Y RRGGBB", step::ExpectPixel},
    {"query-end-session", "allowed|refused", step::QueryEndSession},
    {"end-session", "", step::EndSession},
    {"count-pixels", "X Y W H RRGGBB", step::CountPixelsStep},
    {"count-rows", "X Y W H RRGGBB", step::CountRows},
    {"window-pos", "", step::WindowPos},
    {"focus", "", step::ShowFocus},
    {"expect-focus", "TEXT MS", step::ExpectFocus},
    {"expect-accessible", "TEXT ROLE", step::ExpectAccessible},
    {"wait-exit", "MS", step::WaitExit},
    {"terminate", "", step::Terminate},
    {"sleep", "MS", step::SleepFor},
};

struct Step {
  const Command* command;
  Args args;
};

const Command& CommandNamed(const std::string& name) {
  for (const Command& command : kCommands) {
    if (name == command.name) return command;
  }
  std::string known;
  for (const Command& command : kCommands) known += std::string(" ") + command.name;
  Fail("unknown step \"" + name + "\"; the steps are" + known);
}

std::vector<Step> ReadSteps(Words& words) {
  std::vector<Step> steps;
  while (!words.Done()) {
    const std::string name = words.Next("a step");
    const Command& command = CommandNamed(name);
    steps.push_back(Step{&command, Args::Read(name, command.shape, words)});
  }
  return steps;
}

}  // namespace

}  // namespace driver

int wmain(int argc, wchar_t** argv) {
  // Coordinates in real pixels, whatever the display's scale.
  SetProcessDPIAware();
  try {
    driver::Words words(argc, argv);
    for (const driver::Step& step : driver::ReadSteps(words)) step.command->run(step.args);
  } catch (const driver::Failure& failure) {
    std::fprintf(stderr, "driver: %s\n", failure.what.c_str());
    return 1;
  }
  return 0;
}
