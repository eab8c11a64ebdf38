#include "app/run_setup.h"

#include <exception>
#include <functional>
#include <optional>
#include <utility>

#include "app/frm_main.h"
#include "install/command_line.h"
#include "install/exit_code.h"
#include "install/run_log.h"
#include "install/run_report.h"
#include "install/setup_options.h"
#include "install/unattended_install.h"
#include "system/file.h"

namespace zipsetup {
namespace {

// What the setup says before it runs ("\r\n" between lines): on the
// parent's console, line by line, when it has one, else in a box unless no
// window was wanted.
void Say(SetupPlatform& platform, bool very_silent, ui::MessageKind kind, const std::string& text) {
  if (!platform.AttachParentConsole()) {
    if (!very_silent) platform.ShowBox(kind, text);
    return;
  }
  size_t begin = 0;
  for (size_t end; (end = text.find("\r\n", begin)) != std::string::npos; begin = end + 2) {
    platform.WriteConsoleLine(text.substr(begin, end - begin));
  }
  platform.WriteConsoleLine(text.substr(begin));
}

// A command line that cannot be used: said, and logged where /LOG points.
int RefuseCommandLine(const SetupStart& start, SetupPlatform& platform,
                      const std::string& problem) {
  const RefusedCommandLine refused = ReadRefusedCommandLine(start.arguments);
  RunLog log;
  if (refused.log_file) {
    try {
      log = RunLog(*refused.log_file);
    } catch (const FileError&) {
      // Said below all the same.
    }
  }
  log.Line("Setup started: " + start.command_line);
  log.Line("Usage error: " + problem);
  log.Line("Exit code 2: " + std::string(ExitCodeMeaning(ExitCode::kUsageError)));
  Say(platform, refused.very_silent, ui::MessageKind::kError,
      "Setup: " + problem + "\r\n\r\n" + SetupUsage());
  return ExitStatus(ExitCode::kUsageError);
}

// Whether the setup runs with administrator rights; rights that cannot be
// told are none.
bool RunsAsAdministrator(SystemFacts& facts) {
  try {
    return facts.IsAdministrator();
  } catch (const std::exception&) {
    return false;
  }
}

// /ALLUSERS without administrator rights: nothing is installed and no
// elevation is asked for, in any mode; the window's run says why in a box.
int RefuseAllUsers(const SetupOptions& options, SetupPlatform& platform, RunReport& report) {
  report.Step("Installing for every user needs administrator rights: nothing was changed");
  if (!options.unattended()) {
    platform.ShowBox(ui::MessageKind::kError,
                     "Installing for every user needs administrator rights.\r\n"
                     "Run Setup as administrator, or without /ALLUSERS.");
  }
  report.Finished(ExitCode::kNeedsAdministrator);
  return ExitStatus(ExitCode::kNeedsAdministrator);
}

// A run past its command line, and what it works with.
class SetupRun {
 public:
  SetupRun(const SetupStart& start, const SetupOptions& options, SystemServices& services,
           SetupPlatform& platform, bool persian_keyboard, RunReport& report)
      : start_(start),
        options_(options),
        services_(services),
        platform_(platform),
        persian_keyboard_(persian_keyboard),
        report_(report) {}

  int Run() {
    toolkit_ = &platform_.StartToolkit();
    open_address_ = [this](const std::string& address) { toolkit_->OpenAddress(address); };
    if (options_.mode == RunMode::kVerySilent) return WithoutWindow();
    return WithWindow();
  }

 private:
  int WithoutWindow() {
    const ExitCode code = InstallWithoutWindow(start_.program_path, options_, services_,
                                               persian_keyboard_, open_address_, report_);
    report_.Finished(code);
    return ExitStatus(code);
  }

  int WithWindow() {
    ProgramStart program{start_.program_path, options_};
    // An elevated restart makes no shortcut, starts nothing and opens no page
    // itself: it asks the setup that started it, which runs as the user.
    std::unique_ptr<UserStepsChannel> starter;
    std::optional<HandedBackUserSteps> handed_back;
    if (options_.hand_back) {
      starter = platform_.ConnectHandBack(*options_.hand_back);
      if (!starter) report_.Step("The setup that started this run cannot be reached");
      handed_back.emplace(starter.get());
      program.user_steps = &*handed_back;
    }
    int status = 0;
    try {
      TfrmMain frmMain(*toolkit_, services_, std::move(program), persian_keyboard_, &report_);
      status = platform_.RunMainWindow(frmMain);
      // This window started an elevated restart: its user's steps are done
      // here, as the user who started the setup, until it ends.
      DirectUserSteps direct(services_, open_address_);
      services_.ServeElevatedRestart(direct);
    } catch (const std::exception& error) {
      // Only the window's own creation can fail here.
      if (options_.unattended()) {
        // Nothing was asked of it but the progress: install without it.
        report_.Step(std::string("The window cannot be shown: ") + error.what());
        return WithoutWindow();
      }
      platform_.ShowBox(ui::MessageKind::kError, error.what());
      return 1;
    }
    if (options_.unattended()) {
      report_.Finished(static_cast<ExitCode>(status));
    } else {
      report_.Step("The window was closed (exit code " + std::to_string(status) + ")");
    }
    return status;
  }

  const SetupStart& start_;
  const SetupOptions& options_;
  SystemServices& services_;
  SetupPlatform& platform_;
  const bool persian_keyboard_;
  RunReport& report_;
  ui::Toolkit* toolkit_ = nullptr;
  std::function<void(const std::string&)> open_address_;
};

}  // namespace

int RunSetup(const SetupStart& start, SystemServices& services, SetupPlatform& platform) {
  // Fixed for the whole run, before any window exists.
  const bool persian_keyboard = NamesPersianKeyboard(services.KeyboardLanguageNames());
  SetupOptions options;
  try {
    options = ParseSetupOptions(start.arguments);
  } catch (const UsageError& error) {
    return RefuseCommandLine(start, platform, error.what());
  }
  if (options.help) {
    Say(platform, options.mode == RunMode::kVerySilent, ui::MessageKind::kInformation,
        SetupUsage());
    return ExitStatus(ExitCode::kInstalled);
  }
  RunLog log;
  if (options.log_file) {
    try {
      log = RunLog(*options.log_file);
    } catch (const FileError& error) {
      return RefuseCommandLine(start, platform,
                               std::string("the log cannot be written: ") + error.what());
    }
  }
  // Only an unattended run speaks to the console it was started from.
  RunReport::Console to_console;
  if (options.unattended() && platform.AttachParentConsole()) {
    to_console = [&platform](const std::string& line) { platform.WriteConsoleLine(line); };
  }
  RunReport report(log, to_console);
  report.Step("Setup started: " + start.command_line);
  if (options.scope == InstallScope::kAllUsers && !RunsAsAdministrator(services)) {
    return RefuseAllUsers(options, platform, report);
  }
  return SetupRun(start, options, services, platform, persian_keyboard, report).Run();
}

}  // namespace zipsetup
