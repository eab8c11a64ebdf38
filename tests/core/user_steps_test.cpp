// The user's steps handed back by an elevated restart: what goes over the
// channel, what the other end accepts, and a window whose steps all go there.
#include "system/user_steps.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/fake_services.h"
#include "core/frm_main_fixture.h"

namespace zipsetup::testing {
namespace {

// Both ends in one process: every request is answered by `steps` at once,
// unless the channel is broken.
class Loopback : public UserStepsChannel {
 public:
  explicit Loopback(UserSteps& steps) : steps_(steps) {}
  std::optional<std::string> Exchange(const std::string& request) override {
    requests.push_back(request);
    if (broken) return std::nullopt;
    return AnswerUserStep(request, steps_);
  }
  bool broken = false;
  std::vector<std::string> requests;

 private:
  UserSteps& steps_;
};

// The starter's side: its own services and browser.
struct Starter {
  Starter()
      : services(journal), direct(services, [this](const std::string& address) {
          if (address.find("fails") != std::string::npos) throw std::runtime_error("no browser");
          opened.push_back(address);
        }) {
    services.folders[kCsidlDesktopDirectory] = "C:\\Users\\Jürgen\\Desktop\\";
  }
  std::vector<std::string> journal;
  FakeServices services;
  std::vector<std::string> opened;
  DirectUserSteps direct;
};

TEST(UserStepsTest, EachStepIsDoneAtTheOtherEndWithItsOutcome) {
  Starter starter;
  Loopback channel(starter.direct);
  HandedBackUserSteps steps(&channel);

  EXPECT_EQ(steps.CreateDesktopShortcut("C:\\Apps\\Synth\\synth.exe", "Synth", true),
            "C:\\Users\\Jürgen\\Desktop\\Synth.lnk");
  ASSERT_EQ(starter.services.shortcuts.size(), 1u);
  EXPECT_EQ(starter.services.shortcuts[0].target, "C:\\Apps\\Synth\\synth.exe");
  EXPECT_EQ(starter.services.shortcuts[0].title, "Synth");
  EXPECT_TRUE(starter.services.shortcuts[0].run_as_admin);

  EXPECT_TRUE(steps.Launch("C:\\Apps\\Synth\\synth.exe"));
  starter.services.run_status = std::nullopt;
  EXPECT_FALSE(steps.Launch("C:\\Apps\\Synth\\other.exe")) << "a start that failed says so";
  ASSERT_EQ(starter.services.run.size(), 2u);
  EXPECT_EQ(starter.services.run[0].file, "C:\\Apps\\Synth\\synth.exe");
  EXPECT_TRUE(starter.services.run[0].show);
  EXPECT_FALSE(starter.services.run[0].wait);

  EXPECT_TRUE(steps.OpenAddress("https://example.com/welcome?a=1&b=2"));
  EXPECT_FALSE(steps.OpenAddress("https://example.com/fails"));
  EXPECT_EQ(starter.opened, (std::vector<std::string>{"https://example.com/welcome?a=1&b=2"}));
}

TEST(UserStepsTest, ABrokenChannelDoesNothingAnywhereAndIsNotAskedAgain) {
  Starter starter;
  Loopback channel(starter.direct);
  channel.broken = true;
  HandedBackUserSteps steps(&channel);
  EXPECT_EQ(steps.CreateDesktopShortcut("C:\\A\\a.exe", "A", false), "");
  EXPECT_FALSE(steps.Launch("C:\\A\\a.exe"));
  EXPECT_FALSE(steps.OpenAddress("https://example.com/"));
  EXPECT_EQ(channel.requests.size(), 1u) << "after the first failure nothing is sent";
  EXPECT_TRUE(starter.journal.empty());
  EXPECT_TRUE(starter.opened.empty());

  HandedBackUserSteps nobody(nullptr);  // no starter to hand back to
  EXPECT_FALSE(nobody.Launch("C:\\A\\a.exe"));
  EXPECT_EQ(nobody.CreateDesktopShortcut("C:\\A\\a.exe", "A", false), "");
}

TEST(UserStepsTest, TheOtherEndRefusesWhatIsNotOneOfTheSteps) {
  const std::vector<std::string> refused = {
      "",
      "launch",
      "launch\n",
      "launch\nC:\\A\\a.exe\nextra",
      "run\nC:\\A\\a.exe",
      "LAUNCH\nC:\\A\\a.exe",
      "shortcut\nC:\\A\\a.exe\nA",
      "shortcut\nC:\\A\\a.exe\nA\n2",
      "shortcut\nC:\\A\\a.exe\n\n1",
      std::string("open\nhttps://example.com/\0x", 27),
  };
  for (const std::string& request : refused) {
    Starter starter;
    EXPECT_EQ(AnswerUserStep(request, starter.direct), "failed") << request;
    EXPECT_TRUE(starter.journal.empty()) << request;
    EXPECT_TRUE(starter.opened.empty()) << request;
  }
  // A field that would split into two is never sent.
  Starter starter;
  Loopback channel(starter.direct);
  HandedBackUserSteps steps(&channel);
  EXPECT_FALSE(steps.OpenAddress("https://example.com/\nlaunch"));
  EXPECT_TRUE(channel.requests.empty());
}

class HandedBackWindowTest : public SetupWindowTest {};

TEST_F(HandedBackWindowTest, TheElevatedRestartDoesNoneOfTheUsersStepsItself) {
  Starter starter;
  Loopback channel(starter.direct);
  HandedBackUserSteps handed_back(&channel);
  start.user_steps = &handed_back;
  services.administrator = true;  // the restarted run is elevated
  TfrmMain& window = Ready();
  window.lblInstallClick();
  const std::string dest = Destination();
  const std::string exe = JoinPath(dest, "bin\\App64.exe");

  EXPECT_TRUE(window.installed());
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.run.empty());
  for (const std::string& line : journal) EXPECT_FALSE(line.starts_with("open:")) << line;
  // The starter did them: the shortcut on its user's desktop, marked as the
  // installing process's rights say; the application; the web pages.
  ASSERT_EQ(starter.services.shortcuts.size(), 1u);
  EXPECT_EQ(starter.services.shortcuts[0].target, exe);
  EXPECT_TRUE(starter.services.shortcuts[0].run_as_admin);
  ASSERT_EQ(starter.services.run.size(), 1u);
  EXPECT_EQ(starter.services.run[0].file, exe);
  EXPECT_EQ(starter.opened,
            (std::vector<std::string>{"https://example.com/welcome", "HTTP://example.com/old"}));
  // The uninstall script removes the shortcut the starter made.
  EXPECT_NE(ReadWholeFile(Under(dest, "uninstall.bat"))
                .find("del \"C:\\Users\\Jürgen\\Desktop\\App.lnk\"\r\n"),
            std::string::npos);
  EXPECT_TRUE(window.closed()) << "the launch still closes the window";
}

// The desktop all users share is the machine's: the elevated run writes that
// shortcut itself; the launch still goes back to the starter.
TEST_F(HandedBackWindowTest, AShortcutForEveryUserIsTheElevatedRunsOwn) {
  Starter starter;
  Loopback channel(starter.direct);
  HandedBackUserSteps handed_back(&channel);
  start.user_steps = &handed_back;
  start.options = ParseSetupOptions({"/ALLUSERS"});
  services.administrator = true;
  services.folders[kCsidlCommonDesktopDirectory] = "C:\\Users\\Public\\Desktop\\";
  TfrmMain& window = Ready();
  window.lblInstallClick();
  EXPECT_TRUE(window.installed());
  EXPECT_TRUE(starter.services.shortcuts.empty());
  ASSERT_EQ(services.shortcuts.size(), 1u);
  EXPECT_EQ(services.shortcuts[0].desktop, Desktop::kCommon);
  EXPECT_EQ(starter.services.run.size(), 1u);
  EXPECT_TRUE(services.run.empty());
  EXPECT_NE(ReadWholeFile(Under(Destination(), "uninstall.bat"))
                .find("del \"C:\\Users\\Public\\Desktop\\App.lnk\"\r\n"),
            std::string::npos);
}

TEST_F(HandedBackWindowTest, WithoutItsStarterTheRestartInstallsAndLeavesTheStepsUndone) {
  Starter starter;
  Loopback channel(starter.direct);
  channel.broken = true;
  HandedBackUserSteps handed_back(&channel);
  start.user_steps = &handed_back;
  services.administrator = true;
  TfrmMain& window = Ready();
  window.lblInstallClick();
  EXPECT_TRUE(window.installed());
  EXPECT_EQ(window.lblInstall.text(), "Successfully Installed");
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.run.empty());
  EXPECT_TRUE(starter.journal.empty());
  const std::string script = ReadWholeFile(Under(Destination(), "uninstall.bat"));
  EXPECT_EQ(script.find(".lnk"), std::string::npos) << "no shortcut was made";
}

}  // namespace
}  // namespace zipsetup::testing
