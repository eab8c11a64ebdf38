// Setup.exe as a whole (RunSetup) on fakes: what its entry point decides
// before and around the window: the usage, a command line or a log it cannot
// use, and a window that cannot be made.
#include "app/run_setup.h"

#include <memory>
#include <string>
#include <vector>

#include "core/frm_main_fixture.h"
#include "install/exit_code.h"
#include "install/setup_options.h"

namespace zipsetup::testing {
namespace {

// One recorded ShowBox call. The tests compare both fields, so a right text under the wrong kind
// still fails.
struct Box {
  ui::MessageKind kind;
  std::string text;
};

// The console (when `has_console`), the boxes and the main window of the
// program, recorded; the window runs as the toolkit would run it.
class FakeSetupPlatform : public SetupPlatform {
 public:
  // Borrows the toolkit without owning it, so the toolkit must outlive this object.
  explicit FakeSetupPlatform(FakeToolkit& toolkit) : toolkit_(toolkit) {}

  // A refused attach is counted too, so `attaches == 0` means that no console was even asked for.
  bool AttachParentConsole() override {
    ++attaches;
    return has_console;
  }
  void WriteConsoleLine(const std::string& line) override {
    // A line written without a console, or before any attach, fails the test. As an EXPECT it does
    // not return, so the line is still recorded below.
    EXPECT_TRUE(has_console && attaches > 0) << line;
    console.push_back(line);
  }
  void ShowBox(ui::MessageKind kind, const std::string& text) override {
    boxes.push_back({kind, text});
  }
  // Stays at zero for a run that is decided before any window is needed, which is how the tests
  // tell an early end.
  ui::Toolkit& StartToolkit() override {
    ++toolkit_starts;
    return toolkit_;
  }
  // The attempt is counted before the throw, so a window that cannot be made counts as well,
  // though its form gets no event. A form that terminates the toolkit in DoCreate is not shown but
  // is still destroyed, and the exit code is read last, after DoDestroy.
  int RunMainWindow(ui::Form& form) override {
    ++windows;
    if (!window_error.empty()) throw Error(window_error);
    form.DoCreate();
    if (!toolkit_.terminated) form.DoShow();
    form.DoDestroy();
    return toolkit_.exit_code;
  }
  std::unique_ptr<UserStepsChannel> ConnectHandBack(const std::string&) override { return nullptr; }

  bool has_console = true;
  std::string window_error;  // not empty: the window cannot be made
  std::vector<std::string> console;
  std::vector<Box> boxes;
  int attaches = 0;
  int toolkit_starts = 0;
  int windows = 0;

 private:
  FakeToolkit& toolkit_;
};

class RunSetupTest : public SetupWindowTest {
 public:
  // Hands over the same arguments twice: as a list, and joined by spaces behind the quoted program
  // path, so {"/SILENT"} gives "<path>" /SILENT. Arguments are not quoted in the joined text; one
  // with a space in it stays whole only in the list. `command_line` keeps the latest run's text
  // for comparing with the log.
  int Run(const std::vector<std::string>& arguments) {
    command_line = "\"" + start.path + "\"";
    for (const std::string& argument : arguments) command_line += " " + argument;
    return RunSetup({start.path, command_line, arguments}, services, platform);
  }

  std::string LogArgument() { return "/LOG=" + dir.Join("setup.log"); }
  std::string DirArgument() { return "/DIR=" + DestinationBase(); }
  // The leading space and the closing "\r\n" pin the text to the end of a log line, whatever
  // stands before it: "Exit code 0: installed" does not match a line that goes on after
  // "installed". The file is read anew on each call.
  bool Logged(const std::string& line) {
    return ReadWholeFile(dir.Join("setup.log")).find(" " + line + "\r\n") != std::string::npos;
  }
  // The console's lines as one text, "\r\n" between them.
  std::string ConsoleText() const {
    std::string text;
    for (size_t i = 0; i < platform.console.size(); ++i) {
      text += (i > 0 ? "\r\n" : "") + platform.console[i];
    }
    return text;
  }

  // New for each test, but its counts and lists add up over several Run calls within one test, so
  // a test clears what it wants to check again.
  FakeSetupPlatform platform{toolkit};
  std::string command_line;
};

TEST_F(RunSetupTest, HelpTellsTheUsageWhereItCanAndEndsWithZero) {
  EXPECT_EQ(Run({"/?"}), 0);
  EXPECT_EQ(ConsoleText(), SetupUsage()) << "line by line on the parent's console";
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(platform.toolkit_starts, 0) << "no window, no shell, no install";

  platform.console.clear();
  platform.has_console = false;
  EXPECT_EQ(Run({"/HELP"}), 0);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].kind, ui::MessageKind::kInformation);
  EXPECT_EQ(platform.boxes[0].text, SetupUsage());

  // `has_console` is still false here, so neither way of telling the usage is left, and the exit
  // code is 0 all the same.
  platform.boxes.clear();
  EXPECT_EQ(Run({"/VERYSILENT", "/HELP"}), 0);
  EXPECT_TRUE(platform.boxes.empty()) << "no window at all was wanted";
  EXPECT_TRUE(platform.console.empty());
}

TEST_F(RunSetupTest, ABadSwitchIsSaidAndLoggedAndEndsWithTwo) {
  // The log switch stands after the unknown one and must still take effect, or the Logged checks
  // below would find nothing.
  EXPECT_EQ(Run({"/VERYSILENT", "/QUIET", LogArgument()}), ExitStatus(ExitCode::kUsageError));
  EXPECT_EQ(ConsoleText(), "Setup: unknown switch \"/QUIET\"\r\n\r\n" + SetupUsage());
  EXPECT_TRUE(Logged("Setup started: " + command_line));
  EXPECT_TRUE(Logged("Usage error: unknown switch \"/QUIET\""));
  EXPECT_TRUE(Logged("Exit code 2: " + std::string(ExitCodeMeaning(ExitCode::kUsageError))));
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(platform.toolkit_starts, 0);

  // Without a console: a box, unless no window was wanted.
  platform.console.clear();
  platform.has_console = false;
  // The two silent switches together are a usage error themselves, yet /VERYSILENT still holds
  // back the box.
  EXPECT_EQ(Run({"/SILENT", "/VERYSILENT"}), 2);
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(Run({"/BOGUS"}), 2);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].kind, ui::MessageKind::kError);
  EXPECT_EQ(platform.boxes[0].text, "Setup: unknown switch \"/BOGUS\"\r\n\r\n" + SetupUsage());
  EXPECT_TRUE(platform.console.empty());
}

TEST_F(RunSetupTest, ALogThatCannotBeWrittenEndsWithTwoBeforeAnything) {
  WritePackage(AppEntries());
  // The parent folder does not exist, so the file cannot be created there.
  const std::string log_path = dir.Join("no such folder") + sep + "setup.log";
  // The package and the destination are in order, which leaves the log as the reason for the 2.
  EXPECT_EQ(Run({"/VERYSILENT", DirArgument(), "/LOG=" + log_path}), 2);
  ASSERT_FALSE(platform.console.empty());
  EXPECT_TRUE(platform.console[0].starts_with("Setup: the log cannot be written: "))
      << platform.console[0];
  EXPECT_EQ(platform.toolkit_starts, 0);
  EXPECT_FALSE(DirectoryExists(Destination())) << "nothing is installed";
  EXPECT_FALSE(FileExists(log_path));
}

TEST_F(RunSetupTest, TheSilentWindowEndsTheProgramWithItsRunsExitCode) {
  WritePackage(AppEntries());
  EXPECT_EQ(Run({"/SILENT", DirArgument(), LogArgument()}), 0);
  EXPECT_EQ(platform.windows, 1);
  EXPECT_TRUE(FileExists(Under(Destination(), "bin/App64.exe")));
  EXPECT_TRUE(Logged("Setup started: " + command_line));
  EXPECT_TRUE(Logged("Exit code 0: installed"));
  ASSERT_FALSE(platform.console.empty());
  // Only the last line is compared; lines before it are left open.
  EXPECT_EQ(platform.console.back(), "Setup: installed (exit code 0)");
  // Once the window is gone, the steps of an elevated restart it started.
  ASSERT_FALSE(journal.empty());
  EXPECT_EQ(journal.back(), "serve elevated restart");
}

TEST_F(RunSetupTest, AnUnattendedWindowThatCannotBeMadeInstallsWithoutIt) {
  WritePackage(AppEntries());
  // Any text that is not empty makes RunMainWindow throw; this one is looked for word for word in
  // the log.
  platform.window_error = "Cannot create the setup window (CreateWindowExW error 1407)";
  EXPECT_EQ(Run({"/SILENT", DirArgument(), LogArgument()}), 0);
  EXPECT_TRUE(Logged("The window cannot be shown: " + platform.window_error));
  EXPECT_TRUE(FileExists(Under(Destination(), "bin/App64.exe")));
  EXPECT_TRUE(Logged("Exit code 0: installed"));
  EXPECT_TRUE(platform.boxes.empty());
  EXPECT_EQ(platform.console.back(), "Setup: installed (exit code 0)");
}

TEST_F(RunSetupTest, AnInteractiveWindowThatCannotBeMadeSaysWhyAndEndsWithOne) {
  WritePackage(AppEntries());
  platform.window_error = "Cannot create the setup window (CreateWindowExW error 1407)";
  // With no silent switch the same failure ends the run instead of installing without the window.
  EXPECT_EQ(Run({LogArgument()}), 1);
  ASSERT_EQ(platform.boxes.size(), 1u);
  EXPECT_EQ(platform.boxes[0].kind, ui::MessageKind::kError);
  // The error's text stands alone, without the "Setup: " that opens a usage error's box.
  EXPECT_EQ(platform.boxes[0].text, platform.window_error);
  EXPECT_EQ(platform.attaches, 0) << "an interactive run speaks to no console";
  EXPECT_FALSE(DirectoryExists(Destination()));
}

// /ALLUSERS without administrator rights installs nothing and asks for no
// elevation, whatever the mode: 5, logged; only the window's run, with
// someone to read it, says so in a box.
TEST_F(RunSetupTest, EveryUserWithoutTheRightsEndsWithFiveAskingNothing) {
  WritePackage(AppEntries());
  services.administrator = false;
  struct Case {
    std::vector<std::string> arguments;
    bool box;
  } cases[] = {{{"/VERYSILENT"}, false}, {{"/SILENT"}, false}, {{}, true}};
  for (const Case& c : cases) {
    // Names the failing mode in the output; the last case has no argument of its own to show.
    SCOPED_TRACE(c.arguments.empty() ? "the window" : c.arguments[0]);
    platform.boxes.clear();
    platform.console.clear();
    // Otherwise the lines of the case before could satisfy the Logged checks of this one.
    DeleteFileAt(dir.Join("setup.log"));
    std::vector<std::string> arguments = c.arguments;
    // Added after the mode's own switch, so the first case runs as /VERYSILENT /ALLUSERS /DIR=...
    // /LOG=...
    for (const std::string& more : {std::string("/ALLUSERS"), DirArgument(), LogArgument()}) {
      arguments.push_back(more);
    }
    EXPECT_EQ(Run(arguments), 5);
    EXPECT_TRUE(
        Logged("Installing for every user needs administrator rights: nothing was changed"));
    EXPECT_TRUE(
        Logged("Exit code 5: " + std::string(ExitCodeMeaning(ExitCode::kNeedsAdministrator))));
    // Not reset between the cases, so zero here also covers the runs before.
    EXPECT_EQ(platform.windows, 0);
    EXPECT_TRUE(services.elevated.empty()) << "no elevation is asked for";
    EXPECT_FALSE(DirectoryExists(Destination()));
    EXPECT_TRUE(services.values.empty());
    // An ASSERT, as `boxes[0]` is read next; a failure leaves the whole test, not just this case.
    ASSERT_EQ(platform.boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(platform.boxes[0].kind, ui::MessageKind::kError);
    }
  }
  // An administrator installs.
  services.administrator = true;
  // The same switches as in the first case, so the changed right alone turns the 5 into 0.
  EXPECT_EQ(Run({"/VERYSILENT", "/ALLUSERS", DirArgument(), LogArgument()}), 0);
  EXPECT_TRUE(FileExists(Under(Destination(), "bin/App64.exe")));
}

}  // namespace
}  // namespace zipsetup::testing
