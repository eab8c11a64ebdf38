// The uninstaller and files in use, on the system's own file sharing rules
// (run under Wine here): what another program holds open is tried again for
// a while, then named, and stays listed for the next run.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "core/fake_services.h"
#include "core/fake_toolkit.h"
#include "core/test_util.h"
#include "install/uninstall_script.h"
#include "install/uninstall_support.h"
#include "system/file.h"
#include "system/thread.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"
#include "uninstall/uninstaller.h"

namespace zipsetup {
namespace {

using testing::FakeServices;
using testing::FakeToolkit;
using testing::ReadWholeFile;
using testing::WriteWholeFile;

class UninstallInUseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    destination_ = dir_.path() + "\\Synth App";
    ASSERT_TRUE(CreateDirectories(destination_ + "\\data"));
    for (const char* file : {"\\Synth.exe", "\\data\\a.txt", "\\uninstall.exe"}) {
      WriteWholeFile(destination_ + file, "content");
    }
    WriteUninstallSupport(
        {destination_, "", "Synth App", "v1.0 ", destination_ + "\\Synth.exe", 0, ""},
        {{"Synth.exe", false}, {"data/", true}, {"data/a.txt", false}, {"uninstall.exe", false}},
        services_, services_);
  }

  // Holds data\a.txt open as another program would: without delete sharing.
  win32::UniqueFileHandle Hold() {
    return win32::UniqueFileHandle(CreateFileW(win32::Widen(destination_ + "\\data\\a.txt").c_str(),
                                               GENERIC_READ, FILE_SHARE_READ, nullptr,
                                               OPEN_EXISTING, 0, nullptr));
  }

  int Run(std::vector<std::string> arguments, std::chrono::milliseconds retry_for) {
    UninstallerTiming timing;
    timing.removal.retry_for = retry_for;
    timing.removal.retry_every = std::chrono::milliseconds(50);
    return RunUninstaller({destination_ + "\\uninstall.exe", std::move(arguments)}, toolkit_,
                          services_, services_, timing);
  }

  testing::ScratchDir dir_;
  std::vector<std::string> journal_;
  FakeServices services_{journal_};
  FakeToolkit toolkit_{journal_};
  std::string destination_;
};

TEST_F(UninstallInUseTest, AFileInUseIsNamedAndStaysListedForTheNextRun) {
  win32::UniqueFileHandle held = Hold();
  ASSERT_TRUE(held);
  toolkit_.Answer({ui::MessageResult::kYes, ui::MessageResult::kOk});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({}, std::chrono::milliseconds(600)), kUninstallIncomplete);
  // Tried again for the time given before giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_EQ(toolkit_.messages.back().text,
            "Synth App could not be removed completely.\r\n\r\nThese could not be removed:\r\n" +
                destination_ +
                "\\data\\a.txt (in use)\r\n\r\n"
                "Close the programs that use them, then run the uninstaller again.");
  EXPECT_FALSE(FileExists(destination_ + "\\Synth.exe"));
  EXPECT_EQ(services_.registry.size(), 1u);
  EXPECT_EQ(ReadWholeFile(destination_ + "\\uninstall.bat"),
            UninstallScriptText(
                {"del \"" + destination_ + "\\uninstall.exe\"",
                 "del \"" + destination_ + "\\data\\a.txt\"", "rd \"" + destination_ + "\\data\\\"",
                 "reg delete HKEY_CURRENT_USER" + UninstallKey(services_.guid) + " /f",
                 "del \"" + destination_ + "\\uninstall.bat\"", "rd \"" + destination_ + "\""}));

  held.reset();
  EXPECT_EQ(Run({"/VERYSILENT"}, std::chrono::milliseconds(0)), kUninstallDone);
  EXPECT_FALSE(DirectoryExists(destination_ + "\\data"));
  EXPECT_TRUE(services_.registry.empty());
  EXPECT_FALSE(FileExists(destination_ + "\\uninstall.bat"));
}

TEST_F(UninstallInUseTest, AFileReleasedWhileTriedAgainGoesInTheSameRun) {
  {
    auto held = std::make_shared<win32::UniqueFileHandle>(Hold());
    const Thread other([held] {
      Sleep(300);
      held->reset();
    });
    EXPECT_EQ(Run({"/VERYSILENT"}, std::chrono::milliseconds(10000)), kUninstallDone);
  }  // `other` has ended
  EXPECT_FALSE(FileExists(destination_ + "\\data\\a.txt"));
  EXPECT_TRUE(services_.registry.empty());
}

}  // namespace
}  // namespace zipsetup
