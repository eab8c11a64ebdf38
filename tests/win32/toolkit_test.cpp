// The Win32 back end with a real window (under Wine and Xvfb here): a small
// test form is drawn, its windowed controls follow the model both ways, mouse
// messages reach the controls, and the event loop runs the form's lifecycle.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "system/win32/system_library_win32.h"
#include "system/win32/utf.h"
#include "test_paths.h"
#include "ui/win32/painter.h"
#include "ui/win32/toolkit_win32.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::Narrow;

constexpr Color kFrame{255, 0, 0};
constexpr Color kFill{255, 83, 0};
constexpr Color kSilver{192, 192, 192};

uint32_t Rgb(Color c) { return uint32_t{c.r} << 16 | uint32_t{c.g} << 8 | c.b; }

std::shared_ptr<const Image> TwoToneImage() {
  // Left half opaque blue, right half half-transparent black, bottom row clear.
  auto image = std::make_shared<Image>();
  image->width = 20;
  image->height = 10;
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 20; ++x) {
      image->pixels.push_back(y == 9 ? 0u : x < 10 ? 0xFF0000FFu : 0x80000000u);
    }
  }
  return image;
}

class TestForm : public Form {
 public:
  explicit TestForm(Toolkit& toolkit) : Form(toolkit, "Setup", 722, 512) {
    frame.SetPen(kFrame, 1);
    bar.SetBrushColor(kFill);
    arrow.SetBrushColor(kFill);
    back.SetBrushColor(kSilver);
    combo.AddItem("C:\\One");
    check.on_change = [this] {
      ++changes;
      if (refuse_tick && check.checked()) check.SetChecked(false);
    };
    combo.on_change = [this] { ++combo_changes; };
    first.SetTabOrder(1);
    check.SetTabOrder(2);
    combo.SetTabOrder(3);
    progress.SetTabOrder(4);
    SetFirstFocus(&first);
    // A painted button with its arrow, reached by Tab after the windowed
    // controls, and a text for screen readers.
    go.SetTabOrder(5);
    go.SetRole(Role::kButton);
    go.AddPart(go_arrow);
    go.on_click = [this] { ++go_clicks; };
    go_arrow.SetBrushColor(kSilver);
    fitted.SetRole(Role::kText);
    on_accept = [this] { ++accepts; };
    on_cancel = [this] { ++cancels; };
  }
  void DoCreate() override { log.push_back("create"); }
  void DoShow() override {
    log.push_back("show");
    if (terminate_on_show) toolkit().Terminate(7);
    if (close_on_show)
      ::PostMessageW(reinterpret_cast<HWND>(toolkit().WindowOf(*this)), WM_CLOSE, 0, 0);
  }
  void DoCloseQuery(bool& can_close) override {
    log.push_back("closequery");
    can_close = allow_close;
  }
  void DoClose(CloseAction&) override { log.push_back("close"); }
  void DoDestroy() override { log.push_back("destroy"); }

  Shape& frame = Add<Shape>("frame", Shape::Form::kRectangle, 0, 0, 722, 512);
  Shape& bar = Add<Shape>("bar", Shape::Form::kRectangle, 41, 432, 496, 57);
  Shape& arrow = Add<Shape>("arrow", Shape::Form::kTriangleRight, 536, 432, 40, 57);
  Shape& back = Add<Shape>("back", Shape::Form::kTriangleLeft, 589, 432, 40, 57);
  Label& fitted = Add<Label>("fitted", "Destination folder", 288, 128, 1, 1, true);
  Picture& picture = Add<Picture>("picture", 100, 100, TwoToneImage());
  // Windowed, added out of tab order on purpose.
  CheckBox& check = Add<CheckBox>("check", "Launch after install", true, 288, 232, 118, 19);
  Button& first = Add<Button>("first", "Browse ...", 624, 145, 64, 25);
  ProgressBar& progress = Add<ProgressBar>("progress", 288, 362, 400, 32);
  ComboBox& combo = Add<ComboBox>("combo", 288, 146, 333, 23, 15);
  Shape& go_arrow = Add<Shape>("go_arrow", Shape::Form::kTriangleRight, 160, 300, 20, 20);
  Label& go = Add<Label>("go", "Go", 100, 300, 60, 20, false);

  std::vector<std::string> log;
  int go_clicks = 0;
  int accepts = 0;
  int cancels = 0;
  int changes = 0;
  int combo_changes = 0;
  bool refuse_tick = false;
  bool allow_close = true;
  bool terminate_on_show = false;
  bool close_on_show = false;
};

class ToolkitTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    zipsetup::win32::InitCommonControlsFromSystem(ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS);
  }
  HWND Child(const Control& c) { return window_.ChildWindow(c); }
  // The name of the control whose window has the focus.
  std::string FocusName() {
    const Control* focused = window_.FocusedControl();
    return focused ? focused->name() : "(none)";
  }
  // A key pressed and released on the focused window, through the event
  // loop, with Shift held or not.
  void Press(WORD key, bool shift = false) {
    BYTE keys[256];
    GetKeyboardState(keys);
    keys[VK_SHIFT] = shift ? 0x80 : 0;
    SetKeyboardState(keys);
    HWND focus = GetFocus() ? GetFocus() : window_.hwnd();
    PostMessageW(focus, WM_KEYDOWN, key, 1);
    PostMessageW(focus, WM_KEYUP, key, 1 | 3u << 30);
    toolkit_.ProcessMessages();
    keys[VK_SHIFT] = 0;
    SetKeyboardState(keys);
  }

  // Press for a key that moves the focus: events are processed until it has
  // moved (a loaded machine's window system may take a few rounds), at most
  // a second.
  void PressToMove(WORD key, bool shift = false) {
    const HWND before = GetFocus();
    Press(key, shift);
    for (int round = 0; round < 100 && GetFocus() == before; ++round) {
      Sleep(10);
      toolkit_.ProcessMessages();
    }
  }

  Win32Toolkit toolkit_{GetModuleHandleW(nullptr)};
  TestForm form_{toolkit_};
  FormWindow& window_ = toolkit_.Attach(form_);
};

TEST_F(ToolkitTest, TheWindowIsAFramelessCentredPopupOfTheClientSize) {
  window_.Show();
  HWND hwnd = window_.hwnd();
  const LONG style = GetWindowLongW(hwnd, GWL_STYLE);
  EXPECT_TRUE(style & WS_POPUP);
  EXPECT_FALSE(style & (WS_CAPTION | WS_THICKFRAME));
  RECT client, outer, work;
  GetClientRect(hwnd, &client);
  GetWindowRect(hwnd, &outer);
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  EXPECT_EQ(client.right, 722);
  EXPECT_EQ(client.bottom, 512);
  EXPECT_EQ(outer.left, work.left + (work.right - work.left - 722) / 2);
  EXPECT_EQ(outer.top, work.top + (work.bottom - work.top - 512) / 2);
  EXPECT_EQ(form_.left(), outer.left);
  wchar_t caption[32] = {};
  GetWindowTextW(hwnd, caption, 32);
  EXPECT_EQ(Narrow(caption), "Setup");
  // The first focus goes to the control named for it.
  EXPECT_EQ(GetFocus(), Child(form_.first));
}

TEST_F(ToolkitTest, MovingTheFormMovesTheWindow) {
  window_.Show();
  form_.SetBounds(form_.left() + 33, form_.top() - 21, 722, 512);
  RECT outer;
  GetWindowRect(window_.hwnd(), &outer);
  EXPECT_EQ(outer.left, form_.left());
  EXPECT_EQ(outer.top, form_.top());
}

TEST_F(ToolkitTest, GraphicControlsArePaintedInStackingOrder) {
  struct Case {
    const char* where;
    int x, y;
    uint32_t rgb;
  };
  const Case cases[] = {
      {"frame corner", 0, 0, Rgb(kFrame)},
      {"frame right edge", 721, 300, Rgb(kFrame)},
      {"inside the frame", 1, 1, 0xFFFFFF},
      {"bar", 41, 432, Rgb(kFill)},
      {"bar's last pixel", 535, 488, Rgb(kFill)},
      {"below the bar", 300, 489, 0xFFFFFF},
      {"right triangle at its base", 537, 433, Rgb(kFill)},
      {"right triangle near its apex", 574, 460, Rgb(kFill)},
      {"right triangle's empty corner", 574, 434, 0xFFFFFF},
      {"left triangle near its apex", 590, 460, Rgb(kSilver)},
      {"left triangle at its base", 628, 433, Rgb(kSilver)},
      {"left triangle's empty corner", 591, 434, 0xFFFFFF},
      {"opaque picture half", 105, 105, 0x0000FF},
      {"half-transparent picture half", 115, 105, 0x7F7F7F},
      {"clear picture row", 105, 109, 0xFFFFFF},
  };
  for (const Case& c : cases) {
    const uint32_t got = window_.RenderedPixel(c.x, c.y);
    if (c.rgb == 0x7F7F7F) {
      for (int shift : {0, 8, 16}) EXPECT_NEAR((got >> shift) & 0xFF, 0x7F, 1) << c.where;
    } else {
      EXPECT_EQ(got, c.rgb) << c.where << " " << std::hex << got;
    }
  }
  form_.bar.SetVisible(false);
  EXPECT_EQ(window_.RenderedPixel(300, 460), 0xFFFFFFu) << "a hidden shape is not drawn";
}

TEST_F(ToolkitTest, AutoSizeLabelsFollowTheirText) {
  const int width = form_.fitted.width();
  EXPECT_GT(width, 40);
  EXPECT_GT(form_.fitted.height(), 8);
  form_.fitted.SetText("Destination folder, and longer");
  EXPECT_GT(form_.fitted.width(), width);
  form_.fitted.SetBold(true);
  Font big = form_.fitted.font();
  big.height = 27;
  const int plain_height = form_.fitted.height();
  form_.fitted.SetFont(big);
  EXPECT_GT(form_.fitted.height(), plain_height);
}

TEST_F(ToolkitTest, WindowedControlsFollowTheModel) {
  HWND check = Child(form_.check);
  HWND combo = Child(form_.combo);
  HWND progress = Child(form_.progress);
  ASSERT_TRUE(check && combo && progress);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  form_.check.SetChecked(false);
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  form_.check.SetEnabled(false);
  EXPECT_FALSE(IsWindowEnabled(check));
  form_.check.SetVisible(false);
  EXPECT_FALSE(GetWindowLongW(check, GWL_STYLE) & WS_VISIBLE);

  form_.combo.AddItem("C:\\Two");
  form_.combo.SetText("D:\\J\xC3\xBCrgen");
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 2);
  wchar_t text[64] = {};
  GetWindowTextW(combo, text, 64);
  EXPECT_EQ(Narrow(text), "D:\\J\xC3\xBCrgen");
  EXPECT_EQ(form_.combo_changes, 0) << "a program's change runs no handler";

  form_.progress.SetPosition(40);
  EXPECT_EQ(SendMessageW(progress, PBM_GETPOS, 0, 0), 40);
  form_.progress.SetBounds(10, 20, 100, 12);
  RECT r;
  GetWindowRect(progress, &r);
  MapWindowPoints(nullptr, window_.hwnd(), reinterpret_cast<POINT*>(&r), 2);
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  EXPECT_EQ(r.right - r.left, 100);
}

TEST_F(ToolkitTest, CheckBoxesGrowToTheirCaptionButNeverShrink) {
  const int initial = form_.check.width();
  EXPECT_GE(initial, 118);
  form_.check.SetCaption("Launch A Rather Long Application Name After The Installation");
  const int grown = form_.check.width();
  EXPECT_GT(grown, initial + 150);
  RECT r;
  GetWindowRect(Child(form_.check), &r);
  EXPECT_EQ(r.right - r.left, grown);
  form_.check.SetCaption("Go");
  EXPECT_EQ(form_.check.width(), grown);
}

TEST_F(ToolkitTest, TheUsersClicksAndTypingReachTheModel) {
  HWND check = Child(form_.check);
  SendMessageW(check, BM_CLICK, 0, 0);
  EXPECT_FALSE(form_.check.checked());
  EXPECT_EQ(form_.changes, 1);
  // A handler that refuses the tick: the window shows the model's answer.
  form_.refuse_tick = true;
  SendMessageW(check, BM_CLICK, 0, 0);
  EXPECT_FALSE(form_.check.checked());
  EXPECT_EQ(SendMessageW(check, BM_GETCHECK, 0, 0), BST_UNCHECKED);

  int clicks = 0;
  form_.first.on_click = [&] { ++clicks; };
  SendMessageW(Child(form_.first), BM_CLICK, 0, 0);
  EXPECT_EQ(clicks, 1);

  HWND combo = Child(form_.combo);
  HWND edit = FindWindowExW(combo, nullptr, L"Edit", nullptr);
  ASSERT_TRUE(edit);
  SendMessageW(edit, WM_CHAR, L'X', 0);
  EXPECT_EQ(form_.combo.text(), "X");
  EXPECT_EQ(form_.combo_changes, 1);
  // Picking an item: the model gets the item's text.
  SendMessageW(combo, CB_SETCURSEL, 0, 0);
  SendMessageW(window_.hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(combo));
  EXPECT_EQ(form_.combo.text(), "C:\\One");
  EXPECT_EQ(form_.combo_changes, 2);
}

TEST_F(ToolkitTest, TabGoesThroughTheWindowedAndThePaintedControlsInTabOrder) {
  window_.Show();
  ASSERT_EQ(GetFocus(), Child(form_.first));
  std::vector<std::string> forwards, backwards;
  for (int i = 0; i < 4; ++i) {
    PressToMove(VK_TAB);
    forwards.push_back(FocusName());
  }
  EXPECT_EQ(forwards, (std::vector<std::string>{"check", "combo", "go", "first"}))
      << "the progress bar is no stop; the painted button's stand-in is";
  for (int i = 0; i < 4; ++i) {
    PressToMove(VK_TAB, true);
    backwards.push_back(FocusName());
  }
  EXPECT_EQ(backwards, (std::vector<std::string>{"go", "combo", "check", "first"}));
  // The dialog manager (arrow keys) sees the same order.
  EXPECT_EQ(GetNextDlgTabItem(window_.hwnd(), Child(form_.combo), FALSE), Child(form_.go));
  // A stop that is hidden or disabled is passed by.
  form_.check.SetEnabled(false);
  PressToMove(VK_TAB);
  EXPECT_EQ(FocusName(), "combo");
}

TEST_F(ToolkitTest, EnterEscAndSpace) {
  window_.Show();
  int browse = 0;
  form_.first.on_click = [&] { ++browse; };
  SetFocus(Child(form_.check));
  Press(VK_RETURN);
  Press(VK_ESCAPE);
  EXPECT_EQ(form_.accepts, 1) << "Enter on a check box is the form's";
  EXPECT_EQ(form_.cancels, 1);
  // A key held down acts once.
  PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 1 | 1 << 30);
  toolkit_.ProcessMessages();
  EXPECT_EQ(form_.accepts, 1);

  // On a button, Enter is its click; on the painted one Space is too.
  SetFocus(Child(form_.first));
  Press(VK_RETURN);
  EXPECT_EQ(browse, 1);
  SetFocus(Child(form_.go));
  Press(VK_RETURN);
  Press(VK_SPACE);
  EXPECT_EQ(form_.go_clicks, 2);
  EXPECT_EQ(form_.accepts, 1);
  form_.go.SetActionable(false);
  Press(VK_RETURN);
  Press(VK_SPACE);
  EXPECT_EQ(form_.go_clicks, 2) << "nothing while it does nothing";
  EXPECT_EQ(form_.accepts, 1);

  // With its list open the folder box takes Enter and Esc.
  HWND combo = Child(form_.combo);
  SetFocus(combo);
  SendMessageW(combo, CB_SHOWDROPDOWN, TRUE, 0);
  ASSERT_TRUE(SendMessageW(combo, CB_GETDROPPEDSTATE, 0, 0));
  MSG enter{GetFocus(), WM_KEYDOWN, VK_RETURN, 1, 0, {}};
  EXPECT_FALSE(window_.HandleDialogKey(enter));
  SendMessageW(combo, CB_SHOWDROPDOWN, FALSE, 0);
  EXPECT_TRUE(window_.HandleDialogKey(enter));
  EXPECT_EQ(form_.accepts, 2);
}

TEST_F(ToolkitTest, AFocusedPaintedButtonShowsACue) {
  window_.Show();
  const auto picture = [&] {
    std::vector<uint32_t> pixels;
    // Round the caption "Go", at the left of the button's 100..180 x 300..320.
    for (int y = 300; y < 320; ++y) {
      for (int x = 100; x < 124; ++x) pixels.push_back(window_.RenderedPixel(x, y));
    }
    return pixels;
  };
  const std::vector<uint32_t> plain = picture();
  SetFocus(Child(form_.go));
  const std::vector<uint32_t> focused = picture();
  int changed = 0;
  for (size_t i = 0; i < plain.size(); ++i) changed += plain[i] != focused[i];
  EXPECT_GT(changed, 20) << "a dotted frame round the caption";
  SetFocus(Child(form_.first));
  EXPECT_EQ(picture(), plain);
}

TEST_F(ToolkitTest, StandInsCoverTheirPaintedControlsAndLetTheMouseThrough) {
  window_.Show();
  HWND go = Child(form_.go);
  ASSERT_TRUE(go);
  RECT placed;
  GetWindowRect(go, &placed);
  MapWindowPoints(nullptr, window_.hwnd(), reinterpret_cast<POINT*>(&placed), 2);
  EXPECT_EQ(placed.left, 100);
  EXPECT_EQ(placed.top, 300);
  EXPECT_EQ(placed.right, 180) << "the arrow is part of the button";
  EXPECT_EQ(placed.bottom, 320);
  EXPECT_EQ(SendMessageW(go, WM_NCHITTEST, 0, MAKELPARAM(placed.left + 5, placed.top + 5)),
            HTTRANSPARENT);
  EXPECT_FALSE(Child(form_.bar)) << "a shape alone has no stand-in";
  // Hidden with its control.
  form_.go.SetVisible(false);
  EXPECT_FALSE(IsWindowVisible(go));
}

TEST_F(ToolkitTest, AChangeOfDisplayScaleLaysTheWindowOutAnew) {
  window_.Show();
  HWND hwnd = window_.hwnd();
  const auto font_height = [&] {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(Child(form_.check), WM_GETFONT, 0, 0)),
               sizeof font, &font);
    return std::abs(font.lfHeight);
  };
  const auto placed = [&](const Control& c) {
    RECT r;
    GetWindowRect(Child(c), &r);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  const int font_at_96 = font_height();
  const int fitted_at_96 = form_.fitted.width();
  const RECT check_at_96 = placed(form_.check);

  RECT suggested{40, 30, 40 + 1083, 30 + 768};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  EXPECT_EQ(form_.dpi(), 144);
  RECT client, outer;
  GetClientRect(hwnd, &client);
  GetWindowRect(hwnd, &outer);
  EXPECT_EQ(client.right, 1083);
  EXPECT_EQ(client.bottom, 768);
  EXPECT_EQ(outer.left, 40);
  EXPECT_EQ(outer.top, 30);
  // The controls at their scaled places, the fonts half as large again.
  const RECT check = placed(form_.check);
  EXPECT_EQ(check.left, 432);
  EXPECT_EQ(check.top, 348);
  EXPECT_EQ(check.bottom - check.top, 29);
  EXPECT_EQ(placed(form_.go).left, 150);
  EXPECT_EQ(placed(form_.go).right, 270);
  EXPECT_GE(font_height() * 10, font_at_96 * 14);
  EXPECT_NEAR(form_.fitted.width(), fitted_at_96 * 3 / 2, fitted_at_96 / 8 + 2);
  // Drawn at the new size: the frame at the new right edge, the bar from its
  // scaled left edge.
  EXPECT_EQ(window_.RenderedPixel(1082, 450), Rgb(kFrame));
  EXPECT_EQ(window_.RenderedPixel(62, 648), Rgb(kFill));
  EXPECT_EQ(window_.RenderedPixel(61, 648), 0xFFFFFFu);

  // And back, exactly as before.
  suggested = RECT{40, 30, 40 + 722, 30 + 512};
  SendMessageW(hwnd, WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
  GetClientRect(hwnd, &client);
  EXPECT_EQ(client.right, 722);
  EXPECT_EQ(client.bottom, 512);
  const RECT check_again = placed(form_.check);
  EXPECT_TRUE(EqualRect(&check_again, &check_at_96));
  EXPECT_EQ(font_height(), font_at_96);
  EXPECT_EQ(form_.fitted.width(), fitted_at_96);
}

TEST_F(ToolkitTest, MouseMessagesReachTheGraphicControls) {
  std::vector<std::string> log;
  form_.bar.on_mouse_down = [&](MouseButton, int x, int y) {
    log.push_back("down " + std::to_string(x) + "," + std::to_string(y));
  };
  form_.bar.on_mouse_move = [&](int x, int y) {
    log.push_back("move " + std::to_string(x) + "," + std::to_string(y));
  };
  form_.bar.on_mouse_up = [&](MouseButton b, int x, int y) {
    log.push_back(std::string(b == MouseButton::kRight ? "rup " : "up ") + std::to_string(x) + "," +
                  std::to_string(y));
  };
  window_.Show();
  HWND hwnd = window_.hwnd();
  SendMessageW(hwnd, WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(51, 442));
  EXPECT_EQ(GetCapture(), hwnd);
  SendMessageW(hwnd, WM_MOUSEMOVE, MK_RBUTTON, MAKELPARAM(700, 20));
  SendMessageW(hwnd, WM_RBUTTONUP, 0, MAKELPARAM(700, 20));
  EXPECT_NE(GetCapture(), hwnd);
  EXPECT_EQ(log, (std::vector<std::string>{"down 10,10", "move 659,-412", "rup 659,-412"}));
}

TEST_F(ToolkitTest, TheHandCursorShowsWhereTheControlAsksForIt) {
  form_.bar.on_mouse_up = [](MouseButton, int, int) {};
  form_.bar.SetCursor(Cursor::kHand);
  form_.check.SetCursor(Cursor::kHand);
  window_.Show();
  HWND hwnd = window_.hwnd();
  const HCURSOR hand = LoadCursorW(nullptr, IDC_HAND);
  const HCURSOR arrow = LoadCursorW(nullptr, IDC_ARROW);
  struct Case {
    const char* where;
    int x, y;
    HWND under;
    HCURSOR expected;
  };
  const Case cases[] = {
      {"on the bar", 60, 450, hwnd, hand},
      {"on the background", 300, 300, hwnd, arrow},
      {"on the check box", 290, 240, Child(form_.check), hand},
  };
  for (const Case& c : cases) {
    POINT at{c.x, c.y};
    ClientToScreen(hwnd, &at);
    SetCursorPos(at.x, at.y);
    SetCursor(nullptr);
    SendMessageW(c.under, WM_SETCURSOR, reinterpret_cast<WPARAM>(c.under),
                 MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    EXPECT_EQ(GetCursor(), c.expected) << c.where;
  }
}

TEST_F(ToolkitTest, TheCloseCommandAsksTheForm) {
  window_.Show();
  form_.allow_close = false;
  SendMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(toolkit_.terminated());
  form_.allow_close = true;
  SendMessageW(window_.hwnd(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(toolkit_.terminated());
  EXPECT_EQ(toolkit_.exit_code(), 0);
  EXPECT_EQ(form_.log, (std::vector<std::string>{"closequery", "closequery", "close"}));
}

TEST_F(ToolkitTest, WaitingHandlesEventsForTheWholeTime) {
  bool handled = false;
  form_.first.on_click = [&] { handled = true; };
  PostMessageW(window_.hwnd(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(Child(form_.first)), BN_CLICKED),
               reinterpret_cast<LPARAM>(Child(form_.first)));
  const ULONGLONG start = GetTickCount64();
  toolkit_.WaitAndProcessMessages(300);
  EXPECT_GE(GetTickCount64() - start, 290u);
  EXPECT_TRUE(handled);
}

TEST(ToolkitOpenTest, OpeningAnAddressHandsItToTheShell) {
  // A program as the address: the shell's "open" starts it, which the
  // program's report shows.
  testing::TempFolder folder("zs-open");
  const std::string report = folder.path() + "\\opened.txt";
  SetEnvironmentVariableW(L"ZS_CHILD_REPORT", zipsetup::win32::Widen(report).c_str());
  Win32Toolkit toolkit(GetModuleHandleW(nullptr));
  toolkit.OpenAddress(testing::TestProgramFolder() + "zs_test_child.exe");
  bool opened = false;
  for (int i = 0; i < 200 && !opened; ++i) {
    opened = !testing::ReadUtf16File(report).empty();
    if (!opened) Sleep(50);
  }
  SetEnvironmentVariableW(L"ZS_CHILD_REPORT", nullptr);
  EXPECT_TRUE(opened);
}

TEST(ToolkitRunTest, RunGoesThroughTheLifecycleAndReturnsTheExitStatus) {
  Win32Toolkit toolkit(GetModuleHandleW(nullptr));
  {
    TestForm form(toolkit);
    form.close_on_show = true;
    EXPECT_EQ(toolkit.Run(form), 0);
    EXPECT_EQ(form.log,
              (std::vector<std::string>{"create", "show", "closequery", "close", "destroy"}));
    EXPECT_EQ(toolkit.WindowOf(form), 0u) << "the window is gone after the run";
  }
  {
    TestForm form(toolkit);
    form.terminate_on_show = true;
    EXPECT_EQ(toolkit.Run(form), 7);
    EXPECT_EQ(form.log, (std::vector<std::string>{"create", "show", "destroy"}));
  }
}

}  // namespace
}  // namespace zipsetup::ui::win32
