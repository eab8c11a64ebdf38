// The mouse routing rule on a small form: which control gets each press, move
// and release, capture, clicks, and hover.
#include "ui/win32/mouse_router.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zipsetup::ui::win32 {
namespace {

class NoToolkit : public Toolkit {
 public:
  MessageResult ShowMessage(MessageKind, const std::string&, MessageButtons) override {
    return MessageResult::kOk;
  }
  std::optional<std::string> SelectFolder(const std::string&) override { return std::nullopt; }
  void OpenAddress(const std::string&) override {}
  void ProcessMessages() override {}
  void WaitAndProcessMessages(int64_t) override {}
  void Terminate(int) override {}
  NativeWindow WindowOf(const Form&) override { return 0; }
  void BlockSessionEnd(const Form&, const std::string&) override {}
};

// A background shape with drag handlers, a button shape, a label over it with
// a click handler, and a mute label (no handlers) over the background.
class RouterTest : public ::testing::Test {
 protected:
  RouterTest() {
    Listen(background_, "background");
    Listen(bar_, "bar");
    label_.on_click = [this] { log_.push_back("label click"); };
    label_.on_mouse_enter = [this] { log_.push_back("label enter"); };
    label_.on_mouse_leave = [this] { log_.push_back("label leave"); };
    form_.on_mouse_down = [this](MouseButton, int x, int y) { Log("form down", x, y); };
  }
  void Listen(Control& c, const std::string& name) {
    c.on_mouse_down = [=, this](MouseButton b, int x, int y) {
      Log(name + (b == MouseButton::kRight ? " rdown" : " down"), x, y);
    };
    c.on_mouse_move = [=, this](int x, int y) { Log(name + " move", x, y); };
    c.on_mouse_up = [=, this](MouseButton, int x, int y) { Log(name + " up", x, y); };
    c.on_mouse_enter = [=, this] { log_.push_back(name + " enter"); };
    c.on_mouse_leave = [=, this] { log_.push_back(name + " leave"); };
  }
  void Log(const std::string& what, int x, int y) {
    log_.push_back(what + " " + std::to_string(x) + "," + std::to_string(y));
  }
  std::vector<std::string> Take() { return std::exchange(log_, {}); }

  NoToolkit toolkit_;
  Form form_{toolkit_, "Setup", 300, 200};
  Shape& background_ = form_.Add<Shape>("background", Shape::Form::kRectangle, 10, 10, 280, 180);
  Shape& bar_ = form_.Add<Shape>("bar", Shape::Form::kRectangle, 20, 100, 100, 50);
  Label& label_ = form_.Add<Label>("label", "Go", 40, 110, 50, 20, false);
  Label& mute_ = form_.Add<Label>("mute", "text", 150, 20, 60, 20, false);
  MouseRouter router_{form_};
  std::vector<std::string> log_;
};

TEST_F(RouterTest, EventsGoToTheTopmostListeningControlInItsCoordinates) {
  router_.Press(MouseButton::kLeft, 25, 105);  // on the bar, beside the label
  router_.Release(MouseButton::kLeft, 25, 105);
  EXPECT_EQ(Take(), (std::vector<std::string>{"bar enter", "bar down 5,5", "bar up 5,5"}));
  // A control without handlers lets the press through to the background.
  router_.Press(MouseButton::kRight, 160, 25);
  EXPECT_EQ(Take(),
            (std::vector<std::string>{"bar leave", "background enter", "background rdown 150,15"}));
  router_.Release(MouseButton::kRight, 160, 25);
  Take();
  // Outside every control the form itself gets it, in form coordinates.
  router_.Press(MouseButton::kLeft, 3, 4);
  EXPECT_EQ(Take(), (std::vector<std::string>{"background leave", "form down 3,4"}));
}

TEST_F(RouterTest, HiddenAndDisabledControlsLetTheMouseThrough) {
  bar_.SetVisible(false);
  EXPECT_EQ(router_.TargetAt(25, 105), &background_);
  bar_.SetVisible(true);
  label_.SetEnabled(false);
  EXPECT_EQ(router_.TargetAt(45, 115), &bar_);
  label_.SetEnabled(true);
  EXPECT_EQ(router_.TargetAt(45, 115), &label_);
  EXPECT_EQ(router_.TargetAt(160, 25), &background_);  // the mute label never takes it
}

TEST_F(RouterTest, ThePressedControlKeepsTheMouseUntilRelease) {
  router_.Press(MouseButton::kLeft, 30, 120);  // on the bar
  Take();
  router_.Move(250, 30);  // far over the background
  router_.Release(MouseButton::kLeft, 260, 40);
  EXPECT_EQ(Take(), (std::vector<std::string>{"bar move 230,-70", "bar up 240,-60", "bar leave",
                                              "background enter"}));
  EXPECT_FALSE(router_.captured());
}

TEST_F(RouterTest, AClickNeedsALeftPressAndReleaseInsideTheSameControl) {
  struct Case {
    MouseButton button;
    int release_x;
    bool clicks;
  };
  for (const Case& c : {Case{MouseButton::kLeft, 60, true}, Case{MouseButton::kLeft, 200, false},
                        Case{MouseButton::kRight, 60, false}}) {
    router_.Press(c.button, 45, 115);
    router_.Release(c.button, c.release_x, 115);
    const auto log = Take();
    const bool clicked = std::find(log.begin(), log.end(), "label click") != log.end();
    EXPECT_EQ(clicked, c.clicks) << c.release_x;
    router_.Leave();
    Take();
  }
}

TEST_F(RouterTest, HoverFollowsThePointerAndEndsWhenItLeavesTheWindow) {
  router_.Move(25, 105);
  router_.Move(45, 115);
  router_.Move(46, 116);  // still on the label: no new enter
  router_.Leave();
  router_.Leave();
  EXPECT_EQ(Take(), (std::vector<std::string>{"bar enter", "bar move 5,5", "bar leave",
                                              "label enter", "label leave"}));
}

TEST_F(RouterTest, ACancelledCaptureSendsNoRelease) {
  router_.Press(MouseButton::kLeft, 45, 115);
  router_.CancelCapture();
  Take();
  router_.Release(MouseButton::kLeft, 45, 115);   // a fresh release, not the captured one
  EXPECT_EQ(Take(), std::vector<std::string>{});  // the label has no release handler
}

TEST_F(RouterTest, TheCursorIsThatOfTheTargetOrOfThePressedControl) {
  bar_.SetCursor(Cursor::kHand);
  EXPECT_EQ(router_.CursorAt(25, 105), Cursor::kHand);
  EXPECT_EQ(router_.CursorAt(45, 115), Cursor::kDefault);  // the label lies above the bar
  router_.Press(MouseButton::kLeft, 25, 105);
  EXPECT_EQ(router_.CursorAt(250, 30), Cursor::kHand);
  router_.Release(MouseButton::kLeft, 25, 105);
  EXPECT_EQ(router_.CursorAt(250, 30), Cursor::kDefault);
}

}  // namespace
}  // namespace zipsetup::ui::win32
