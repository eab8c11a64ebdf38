// The window by keyboard and for screen readers: the Tab order with the
// painted buttons and the link, Enter, Space and Esc, and what the painted
// controls are called.
#include <algorithm>

#include "core/frm_main_fixture.h"

namespace zipsetup::testing {
namespace {

using ui::MessageResult;

constexpr char kConfirmExit[] =
    "Setup is not complete. If you exit now, the program will not be installed.\r\r"
    "You may run Setup again at another time to complete the installation.\r\rExit Setup?";
constexpr char kRemoveFolder[] =
    "Setup is incomplete,\rDo you want to remove the destination folder?";

std::vector<std::string> Names(const std::vector<ui::Control*>& controls) {
  std::vector<std::string> names;
  for (const ui::Control* control : controls) names.push_back(control->name());
  return names;
}

using KeyboardTest = SetupWindowTest;

TEST_F(KeyboardTest, TabVisitsEveryControlOnceThenComesRound) {
  TfrmMain& window = Ready();
  CreateDirectories(Destination());  // an earlier install: the clean box shows
  window.cmbFolder.UserSetText(Destination());
  const std::vector<std::string> order = {"btnFolder",  "chbShortCut", "chbLaunch",
                                          "cmbFolder",  "chbPortable", "chbClean",
                                          "lblInstall", "lblClose",    "lblSite"};
  EXPECT_EQ(Names(window.TabStops()), order) << "the progress bar and hidden boxes are left out";

  // From the first focus (Install) round and back, forwards and backwards.
  const std::vector<std::string> from_install = {"lblInstall", "lblClose",    "lblSite",
                                                 "btnFolder",  "chbShortCut", "chbLaunch",
                                                 "cmbFolder",  "chbPortable", "chbClean"};
  std::vector<std::string> forwards, backwards;
  const ui::Control* at = window.first_focus();
  for (size_t i = 0; i < order.size(); ++i) {
    forwards.push_back(at->name());
    at = window.NextTabStop(at, false);
  }
  EXPECT_EQ(forwards, from_install);
  EXPECT_EQ(at, window.first_focus());
  for (size_t i = 0; i < order.size(); ++i) {
    at = window.NextTabStop(at, true);
    backwards.insert(backwards.begin(), at->name());
  }
  EXPECT_EQ(backwards, from_install);
  // From nowhere (the window itself has the keyboard): the first, or the last.
  EXPECT_EQ(window.NextTabStop(nullptr, false), &window.btnFolder);
  EXPECT_EQ(window.NextTabStop(&window.lblTitle, true), &window.lblSite);
}

TEST_F(KeyboardTest, TabStopsFollowWhatIsShownAndEnabled) {
  WritePackage(
      AppEntries("Title=App\r\nWin32=App32.exe\r\nWin64=bin/App64.exe\r\nVSTPlugin=1\r\n"));
  TfrmMain& window = Create();
  CreateDirectories(Destination());  // an earlier install: the clean box shows
  window.cmbFolder.UserSetText(Destination());
  window.chbLaunch.SetChecked(false);
  const auto stops = Names(window.TabStops());
  EXPECT_EQ(std::count(stops.begin(), stops.end(), "chbVST"), 1) << "shown for a plug-in";
  EXPECT_LT(std::find(stops.begin(), stops.end(), "chbPortable"),
            std::find(stops.begin(), stops.end(), "chbVST"));

  std::vector<std::string> during;
  toolkit.on_process_messages = [&] {
    if (during.empty()) during = Names(window.TabStops());
  };
  window.lblInstallClick();
  // The folder, Browse and the portable box are disabled by the run; the
  // Install button stays reachable, to be read out.
  EXPECT_EQ(during, (std::vector<std::string>{"chbShortCut", "chbLaunch", "chbVST", "chbClean",
                                              "lblInstall", "lblClose", "lblSite"}));
}

TEST_F(KeyboardTest, EnterInstallsUnlessAnotherButtonHasTheFocus) {
  for (const char* focus : {"", "chbShortCut", "cmbFolder", "chbClean", "lblInstall"}) {
    SCOPED_TRACE(std::string("focus on ") + focus);
    TfrmMain& window = Ready();
    window.chbLaunch.SetChecked(false);
    ui::Control* focused = nullptr;
    for (const auto& control : window.controls()) {
      if (control->name() == focus) focused = control.get();
    }
    window.Accept(focused);
    EXPECT_TRUE(window.installed());
    EXPECT_TRUE(toolkit.messages.empty());
    Destroy();
  }
}

TEST_F(KeyboardTest, EnterOnAFreshWindowInstalls) {
  TfrmMain& window = Ready();
  window.chbLaunch.SetChecked(false);
  window.Accept(window.first_focus());
  EXPECT_TRUE(window.installed());
  EXPECT_TRUE(toolkit.messages.empty());
}

TEST_F(KeyboardTest, EnterOrSpaceOnAButtonIsItsClick) {
  TfrmMain& window = Ready();
  // Close asks first, as a click does.
  toolkit.Answer({MessageResult::kNo});
  window.Accept(&window.lblClose);
  ASSERT_EQ(toolkit.messages.size(), 1u);
  EXPECT_EQ(toolkit.messages[0].text, kConfirmExit);
  toolkit.Answer({MessageResult::kNo});
  window.Activate(window.lblClose);
  EXPECT_EQ(toolkit.messages.size(), 2u);
  EXPECT_FALSE(window.closed());

  window.Accept(&window.btnFolder);
  EXPECT_EQ(toolkit.folder_captions.size(), 1u) << "Browse opens the folder dialog";
  window.Activate(window.lblSite);
  EXPECT_EQ(toolkit.opened, std::vector<std::string>{settings::kPublisherUrl});
  EXPECT_FALSE(window.installing());
}

TEST_F(KeyboardTest, KeysNeverStartASecondRun) {
  TfrmMain& window = Ready();
  window.chbLaunch.SetChecked(false);
  bool pressed = false;
  toolkit.on_process_messages = [&] {
    if (pressed) return;
    pressed = true;
    // Were the run started again now, the emptied box would be refused with
    // a message box, which the fake toolkit reports as unexpected.
    window.cmbFolder.SetText("");
    EXPECT_FALSE(window.lblInstall.actionable());
    window.Accept(nullptr);
    window.Accept(&window.chbShortCut);
    window.Accept(&window.lblInstall);
    window.Activate(window.lblInstall);
  };
  window.lblInstallClick();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(window.installed());
  EXPECT_EQ(services.shortcuts.size(), 1u);
  // And after the run, Enter does nothing at all.
  window.Accept(nullptr);
  EXPECT_TRUE(toolkit.messages.empty());
  EXPECT_EQ(services.shortcuts.size(), 1u);
}

TEST_F(KeyboardTest, EscTakesTheClosePathWithItsQuestions) {
  {
    TfrmMain& window = Ready();
    toolkit.Answer({MessageResult::kNo});
    window.Cancel();
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].text, kConfirmExit);
    EXPECT_FALSE(window.closed());
    Destroy();
  }
  {
    // During the extraction: both questions, as with the Close button.
    TfrmMain& window = Ready();
    toolkit.messages.clear();
    bool pressed = false;
    toolkit.on_process_messages = [&] {
      if (pressed) return;
      pressed = true;
      window.Cancel();
    };
    toolkit.Answer({MessageResult::kYes, MessageResult::kNo});
    window.lblInstallClick();
    ASSERT_EQ(toolkit.messages.size(), 2u);
    EXPECT_EQ(toolkit.messages[1].text, kRemoveFolder);
    EXPECT_TRUE(window.closed());
    EXPECT_FALSE(window.installed());
    Destroy();
  }
  {
    // After the install: no question.
    TfrmMain& window = Ready();
    toolkit.messages.clear();
    window.chbLaunch.SetChecked(false);
    window.lblInstallClick();
    window.Cancel();
    EXPECT_TRUE(window.closed());
    EXPECT_TRUE(toolkit.messages.empty());
  }
}

TEST_F(KeyboardTest, PaintedControlsHaveRolesAndNames) {
  TfrmMain& window = Ready();
  struct Row {
    const ui::Control* control;
    ui::Role role;
    std::string name;
  } rows[] = {
      {&window.lblInstall, ui::Role::kButton, "Install"},
      {&window.lblClose, ui::Role::kButton, "Close"},
      {&window.lblSite, ui::Role::kLink, std::string("by ") + settings::kPublisher + "\u00ae"},
      {&window.lblTitle, ui::Role::kText, "App"},
      {&window.lblVersion, ui::Role::kText, "v1.0 "},
      {&window.lblProgress, ui::Role::kText, "Initializing . . ."},
      {&window.imgOk, ui::Role::kGraphic, "Installation complete"},
      {&window.shpInstall1, ui::Role::kNone, ""},
      {&window.Image1, ui::Role::kNone, ""},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.control->role(), row.role) << row.control->name();
    EXPECT_EQ(row.control->AccessibleName(), row.name) << row.control->name();
  }
  // A button covers its shapes too.
  EXPECT_EQ(window.lblInstall.parts(),
            (std::vector<const ui::Control*>{&window.shpInstall1, &window.shpInstall2}));
  EXPECT_EQ(window.lblClose.parts(),
            (std::vector<const ui::Control*>{&window.shpClose1, &window.shpClose2}));

  // The run's states are read from the Install button; once it has started
  // the button does nothing, which a screen reader is told.
  EXPECT_TRUE(window.lblInstall.actionable());
  window.chbLaunch.SetChecked(false);
  std::string while_running;
  toolkit.on_process_messages = [&] { while_running = window.lblInstall.AccessibleName(); };
  window.lblInstallClick();
  EXPECT_EQ(while_running, "Installing . . .");
  EXPECT_EQ(window.lblInstall.AccessibleName(), "Successfully Installed");
  EXPECT_FALSE(window.lblInstall.actionable());
  EXPECT_TRUE(window.lblClose.actionable());
}

}  // namespace
}  // namespace zipsetup::testing
