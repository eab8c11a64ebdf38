// The window of /SILENT: it installs as soon as it is shown, shows the
// progress, asks nothing, closes by itself and ends the program with the
// run's exit code. And the switches that preset the boxes of the window.
#include <algorithm>
#include <string>
#include <vector>

#include "core/frm_main_fixture.h"
#include "install/run_log.h"
#include "install/run_report.h"
#include "install/setup_options.h"

namespace zipsetup::testing {
namespace {

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

class SilentWindowTest : public SetupWindowTest {
 public:
  // The window started with `arguments`, shown: with /SILENT the whole run
  // happens here. The last thing the program hears is its exit status.
  TfrmMain& Show(const std::vector<std::string>& arguments) {
    start.options = ParseSetupOptions(arguments);
    TfrmMain& window = Create();
    window.DoShow();
    return window;
  }

  std::string LastTermination() const {
    for (auto entry = journal.rbegin(); entry != journal.rend(); ++entry) {
      if (entry->starts_with("terminate ")) return *entry;
    }
    return "";
  }

  std::string DirArgument() { return "/DIR=" + DestinationBase(); }
};

TEST_F(SilentWindowTest, InstallsWhenShownAndClosesByItself) {
  WritePackage(AppEntries());
  TfrmMain& window = Show({"/SILENT", DirArgument()});

  EXPECT_TRUE(toolkit.messages.empty()) << toolkit.messages[0].text;
  EXPECT_TRUE(window.installed());
  EXPECT_EQ(ReadWholeFile(Under(Destination(), "bin/App64.exe")), "MZ64");
  // The progress was shown and the events were let through while it ran.
  EXPECT_TRUE(window.prbProgress.visible());
  EXPECT_EQ(window.prbProgress.position(), 100);
  EXPECT_GT(toolkit.process_calls, 0);
  EXPECT_EQ(window.lblInstall.text(), "Successfully Installed");
  EXPECT_EQ(window.cmbFolder.text(), Destination());
  // The options are shown, not offered: the command line chose them.
  EXPECT_FALSE(window.chbLaunch.checked());
  for (const ui::CheckBox* box : {&window.chbShortCut, &window.chbLaunch, &window.chbVST,
                                  &window.chbClean, &window.chbPortable}) {
    EXPECT_FALSE(box->enabled()) << box->name();
  }
  // The shortcut and the uninstall support, no launch and no web page.
  EXPECT_EQ(services.shortcuts.size(), 1u);
  EXPECT_EQ(services.values.size(), 11u);
  EXPECT_TRUE(services.run.empty());
  EXPECT_TRUE(toolkit.opened.empty());
  EXPECT_TRUE(window.closed());
  EXPECT_EQ(LastTermination(), "terminate 0");
}

TEST_F(SilentWindowTest, EveryQuestionBecomesAnExitCode) {
  std::vector<PackageEntry> with_failure = AppEntries();
  PackageEntry lzma = Entry("lzma.bin", "not really compressed");
  lzma.method = 14;
  with_failure.push_back(lzma);
  CreateDirectories(dir.Join("parent"));
  const std::string no_drive = "/DIR=" + Slashed(dir.path()) + "/parent";
  struct Case {
    const char* name;
    bool package;
    bool failing_item;
    std::string dir_argument;
    const char* termination;
  } cases[] = {
      {"no package", false, false, DirArgument(), "terminate 1"},
      {"invalid destination", true, false, "/DIR=NoDrive", "terminate 3"},
      {"destination needs the rights", true, false, no_drive, "terminate 5"},
      {"a damaged item", true, true, DirArgument(), "terminate 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileAt(dir.Join("Setup.dat"));
    if (c.package) WritePackage(c.failing_item ? with_failure : AppEntries());
    journal.clear();
    TfrmMain& window = Show({"/SILENT", c.dir_argument});
    EXPECT_TRUE(toolkit.messages.empty()) << toolkit.messages[0].text;
    EXPECT_TRUE(services.elevated.empty());
    EXPECT_EQ(LastTermination(), c.termination);
    EXPECT_EQ(window.installed(), c.failing_item);
    Destroy();
    toolkit.messages.clear();
  }
}

TEST_F(SilentWindowTest, ClosingItCancelsAndUndoesTheRunWithoutAQuestion) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a"), Entry("b.txt", "b"),
                Entry("c.txt", "c")});
  start.options = ParseSetupOptions({"/SILENT", DirArgument()});
  TfrmMain& window = Create();
  bool closed = false;
  bool a_was_there = false;
  toolkit.on_process_messages = [&] {
    // After the first file, as a user would.
    if (closed || window.prbProgress.position() < 50) return;
    closed = true;
    a_was_there = FileExists(Under(Destination(), "a.txt"));
    window.lblCloseClick();
  };
  window.DoShow();

  ASSERT_TRUE(closed);
  EXPECT_TRUE(a_was_there);
  EXPECT_TRUE(toolkit.messages.empty()) << toolkit.messages[0].text;
  EXPECT_FALSE(DirectoryExists(Destination())) << "what the run made stays";
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.values.empty());
  EXPECT_EQ(LastTermination(), "terminate 7");
}

TEST_F(SilentWindowTest, WithNoCancelClosingItChangesNothing) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a"), Entry("b.txt", "b"),
                Entry("c.txt", "c")});
  start.options = ParseSetupOptions({"/SILENT", "/NOCANCEL", DirArgument()});
  TfrmMain& window = Create();
  int closes = 0;
  toolkit.on_process_messages = [&] {
    ++closes;
    window.lblCloseClick();
  };
  window.DoShow();

  EXPECT_GT(closes, 0);
  EXPECT_TRUE(toolkit.messages.empty()) << toolkit.messages[0].text;
  EXPECT_TRUE(window.installed());
  EXPECT_EQ(ReadWholeFile(Under(Destination(), "c.txt")), "c");
  EXPECT_EQ(services.values.size(), 11u);
  EXPECT_TRUE(window.closed()) << "it still closes by itself at the end";
  EXPECT_EQ(LastTermination(), "terminate 0");
}

TEST_F(SilentWindowTest, TheLogFollowsTheWindowsRun) {
  WritePackage(AppEntries());
  const std::string log_path = dir.Join("silent.log");
  std::vector<std::string> console;
  {
    RunLog log(log_path);
    RunReport report(log, [&](const std::string& line) { console.push_back(line); });
    start.options = ParseSetupOptions({"/SILENT", DirArgument(), "/LOG=" + log_path});
    form = std::make_unique<TfrmMain>(toolkit, services, start, false, &report);
    form->DoCreate();
    form->DoShow();
    Destroy();
  }
  const std::string text = ReadWholeFile(log_path);
  for (const std::string& line :
       {"Package: \"" + dir.Join("Setup.dat") + "\"", "Destination: " + Destination(),
        std::string("Extracted: every item installed"),
        std::string("Uninstall support: \"uninstall.bat\" and the uninstall entry written")}) {
    EXPECT_NE(text.find(" " + line + "\r\n"), std::string::npos) << line << "\n" << text;
  }
}

TEST_F(SilentWindowTest, SwitchesPresetTheBoxesOfTheWindow) {
  WritePackage(AppEntries("Title=App\r\nVSTPlugin=1\r\n"));
  const std::string ours = Folder("Ours/App");
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string folder;
    bool portable, shortcut, launch, vst, clean;
  } cases[] = {
      {"none", {}, "", false, true, true, true, false},
      {"portable", {"/PORTABLE"}, Folder("desktop") + "App", true, false, true, true, false},
      {"portable into a folder given",
       {"/PORTABLE", "/DIR=" + ours},
       ours,
       true,
       false,
       true,
       true,
       false},
      {"no shortcut, no links, launch",
       {"/NOSHORTCUT", "/NOPLUGINLINKS", "/LAUNCH"},
       "",
       false,
       false,
       true,
       false,
       false},
      {"clean, asking nothing", {"/CLEAN", "/DIR=" + ours}, ours, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start.options = ParseSetupOptions(c.arguments);
    TfrmMain& window = Create();
    window.DoShow();
    EXPECT_TRUE(toolkit.messages.empty());
    EXPECT_FALSE(window.installing()) << "an interactive window waits for Install";
    if (!c.folder.empty()) {
      EXPECT_EQ(window.cmbFolder.text(), c.folder);
    }
    EXPECT_EQ(window.chbPortable.checked(), c.portable);
    EXPECT_EQ(window.chbShortCut.checked(), c.shortcut);
    EXPECT_EQ(window.chbLaunch.checked(), c.launch);
    EXPECT_EQ(window.chbVST.checked(), c.vst);
    EXPECT_EQ(window.chbClean.checked(), c.clean);
    if (c.clean) {
      EXPECT_TRUE(window.chbClean.visible());
    }
    EXPECT_TRUE(window.chbShortCut.enabled());
    Destroy();
  }
}

}  // namespace
}  // namespace zipsetup::testing
