#include "uninstall/uninstaller.h"

#include <exception>
#include <functional>
#include <optional>

#include "install/command_line.h"
#include "install/destination.h"
#include "install/interrupted_run.h"
#include "install/uninstall_script_reader.h"
#include "package/product_names.h"
#include "system/file.h"
#include "system/folder.h"
#include "system/path.h"
#include "system/text.h"
#include "uninstall/finish_removal.h"

namespace zipsetup {

namespace {

constexpr char kUsageSwitches[] = " [/SILENT | /VERYSILENT | /S] [/LOG=file]";
// Far more than the lines of any package: a larger file is no script of ours.
constexpr int64_t kScriptSizeLimit = 64 << 20;
// The final message names this many leftovers; the log names all.
constexpr size_t kLeftoversShown = 10;

// /S is /VERYSILENT; /SUPPRESSMSGBOXES and /NORESTART, which deployment tools
// pass, change nothing.
const std::vector<SwitchSpec> kSwitches = {
    {"VERYSILENT", false}, {"SILENT", false}, {"S", false},        {"SUPPRESSMSGBOXES", false},
    {"NORESTART", false},  {"LOG", true},     {"ELEVATED", false}, {"FINISH", true}};

bool AsksForSilence(const std::vector<std::string>& arguments) {
  for (const std::string& argument : arguments) {
    const std::string upper = AsciiUpper(argument);
    if (upper.size() > 1 && (upper[0] == '/' || upper[0] == '-') &&
        (upper.substr(1) == "SILENT" || upper.substr(1) == "VERYSILENT" ||
         upper.substr(1) == "S")) {
      return true;
    }
  }
  return false;
}

// The script beside the uninstaller: nothing when there is no file of that
// name (a link or a folder there is no script). Throws FileError when it
// cannot be read.
std::optional<std::string> ReadScript(const std::string& folder_path) {
  Folder folder;
  try {
    folder = Folder::Open(folder_path);
  } catch (const FileError&) {
    return std::nullopt;
  }
  if (folder.KindOf(kUninstallScriptName) != EntryKind::kFile) return std::nullopt;
  File file = File::Open(folder.PathOf(kUninstallScriptName), File::Mode::kRead);
  const int64_t size = file.Size().ValueOrThrow();
  if (size > kScriptSizeLimit) throw FileError(file.path() + " is too large for a script");
  std::string bytes(static_cast<size_t>(size), '\0');
  if (!bytes.empty()) file.ReadAt(0, bytes.data(), bytes.size()).ThrowIfFailed();
  return bytes;
}

// Whether a path names the folder `own` by another text: both open as the
// same folder.
std::function<bool(const std::string&)> SameFolderAs(const std::string& own) {
  return [own](const std::string& path) {
    try {
      const FileIdentity identity = Folder::Open(own).Identity();
      return identity != FileIdentity{} && Folder::Open(path).Identity() == identity;
    } catch (const FileError&) {
      return false;
    }
  };
}

std::string RefusalText(const std::string& script_path, const ScriptRefused& refusal) {
  if (refusal.line_number() == 0) {
    return "The uninstall script \"" + script_path + "\" cannot be used: " + refusal.reason() +
           ".\r\n\r\nNothing was removed.";
  }
  return "The uninstall script \"" + script_path +
         "\" holds a line that the setup does not write.\r\n\r\nLine " +
         std::to_string(refusal.line_number()) + ": " + refusal.line() + "\r\nThis line " +
         refusal.reason() + ".\r\n\r\nNothing was removed.";
}

std::string LeftoversText(const std::string& title, const std::vector<Leftover>& leftovers) {
  std::string text = title + " could not be removed completely.\r\n\r\nThese could not be removed:";
  bool in_use = false;
  for (size_t i = 0; i < leftovers.size(); ++i) {
    in_use = in_use || leftovers[i].reason == Removal::kInUse;
    if (i < kLeftoversShown) {
      text += "\r\n" + leftovers[i].path + " (" + RemovalText(leftovers[i].reason) + ")";
    }
  }
  if (leftovers.size() > kLeftoversShown) {
    text += "\r\nand " + std::to_string(leftovers.size() - kLeftoversShown) + " more";
  }
  text += in_use ? "\r\n\r\nClose the programs that use them, then run the uninstaller again."
                 : "\r\n\r\nRun the uninstaller again to finish.";
  return text;
}

class Uninstaller {
 public:
  Uninstaller(const UninstallerStart& start, ui::Toolkit& toolkit, SystemServices& system,
              RemovalServices& removal, const UninstallerTiming& timing)
      : start_(start), toolkit_(toolkit), system_(system), removal_(removal), timing_(timing) {}

  int Run() {
    silent_ = AsksForSilence(start_.arguments);
    ParsedCommandLine command_line;
    try {
      command_line = ParseCommandLine(start_.arguments, kSwitches);
      if (!command_line.plain.empty()) {
        throw UsageError("unexpected argument \"" + command_line.plain.front() + "\"");
      }
      if (const auto log = command_line.Value("LOG")) {
        log_path_ = *log;
        log_ = RunLog(*log_path_);
      }
    } catch (const UsageError& error) {
      return Tell(
          kUninstallUsage, ui::MessageKind::kError,
          std::string(error.what()) + "\r\n\r\nUsage: " + kUninstallerName + kUsageSwitches);
    } catch (const FileError& error) {
      return Tell(kUninstallUsage, ui::MessageKind::kError,
                  "Cannot write the log: " + std::string(error.what()));
    }
    if (const auto finish = command_line.Value("FINISH")) {
      // The copy leaves its own folder first: should it be stopped at any
      // later moment, nothing of it stays (its file goes as it ends).
      removal_.LeaveOwnFolder();
      return FinishRemoval(*finish, removal_, log_, timing_.finish_for);
    }
    elevated_ = command_line.Has("ELEVATED");
    log_.Line("uninstall " + start_.program_path);
    int status = kUninstallIncomplete;
    try {
      status = Uninstall();
    } catch (const std::exception& error) {
      // A system service that failed outright (say, the administrator test).
      status = Tell(kUninstallIncomplete, ui::MessageKind::kError, error.what());
    }
    log_.Line("exit status " + std::to_string(status));
    return status;
  }

 private:
  int Uninstall() {
    // An update stopped half-way is rolled back first: the script and the
    // files are then those of the version that was installed before it.
    const std::string folder = ParentFolder(start_.program_path);
    const InterruptedRun earlier = SettleInterruptedRun(folder);
    if (const std::string text = InterruptedRunText(earlier); !text.empty()) log_.Line(text);
    // Copies still in use stay in the journal; the restart takes them where
    // the system allows it (an administrator).
    for (const std::string& copy : earlier.left) {
      if (removal_.DeleteAtRestart(copy)) log_.Line("to be deleted at the next restart: " + copy);
    }
    if (!earlier.settled) {
      return Tell(kUninstallIncomplete, ui::MessageKind::kError,
                  "An installation into \"" + folder +
                      "\" stopped before it ended, and what it changed cannot be undone "
                      "yet.\r\n\r\nClose the programs that use files in this folder, then run "
                      "the uninstaller again.\r\n\r\nNothing was removed.");
    }
    const std::optional<UninstallScript> script = LoadScript();
    if (!script) return kUninstallNoScript;
    log_.Line("removing " + title_ + " from " + script->destination);
    if (!Confirmed()) {
      log_.Line("the user chose not to remove " + title_);
      return kUninstallDeclined;
    }
    if (AdministratorsOnly(*script) && !system_.IsAdministrator()) {
      if (silent_ || elevated_) return NeedsAdministrator();
      return RestartElevated();
    }
    return Remove(*script);
  }

  // The script beside the uninstaller, read strictly, and the title it is
  // removed under. Nothing, once said why, when there is none or it cannot
  // be used.
  std::optional<UninstallScript> LoadScript() {
    const std::string folder = ParentFolder(start_.program_path);
    const std::string script_path = JoinPath(folder, kUninstallScriptName);
    try {
      const std::optional<std::string> bytes = ReadScript(folder);
      if (!bytes) {
        Say(ui::MessageKind::kError, "Cannot find the uninstall script \"" + script_path +
                                         "\".\r\n\r\nNothing was removed.");
        return std::nullopt;
      }
      UninstallScript script =
          ReadUninstallScript(*bytes, {folder, DesktopFolders(), SameFolderAs(folder)});
      const EntryFacts entry = ReadUninstallEntry(removal_, script);
      if (entry.exists && !entry.ours) {
        const size_t reg = script.lines.size() - 3;
        throw ScriptRefused(static_cast<int>(reg) + 1, script.lines[reg].text,
                            "names the uninstall entry of another installation");
      }
      title_ = entry.display_name.empty() ? std::string(LastComponent(script.destination))
                                          : entry.display_name;
      return script;
    } catch (const FileError& error) {
      Say(ui::MessageKind::kError, std::string(error.what()) + "\r\n\r\nNothing was removed.");
    } catch (const ScriptRefused& refusal) {
      Say(ui::MessageKind::kError, RefusalText(script_path, refusal));
    }
    return std::nullopt;
  }

  // Whether the user agrees to the removal. A silent run asks nothing, nor
  // does the elevated restart: the user answered before it.
  bool Confirmed() {
    return silent_ || elevated_ ||
           toolkit_.ShowMessage(ui::MessageKind::kConfirmation,
                                "Remove " + title_ + " and all of its components?",
                                ui::MessageButtons::kYesNo) == ui::MessageResult::kYes;
  }

  // An entry of all users, and links in the plug-in folders, are the
  // administrators' to remove.
  bool AdministratorsOnly(const UninstallScript& script) {
    return script.root == RegistryRoot::kLocalMachine ||
           !PluginLinksOf(system_, script.destination, title_).empty();
  }

  // Runs the uninstaller again with administrator rights, with the same
  // arguments, and gives its exit status.
  int RestartElevated() {
    log_.Line("restarting with administrator rights");
    std::string parameters;
    for (const std::string& argument : start_.arguments) {
      parameters += QuoteCommandLineArgument(argument) + " ";
    }
    parameters += "/ELEVATED";
    const std::optional<int> status =
        removal_.RunElevatedAndWait(0, start_.program_path, parameters);
    return status ? *status : NeedsAdministrator();
  }

  // Removes what the script lists and says how that ended.
  int Remove(const UninstallScript& script) {
    RemovalRequest request;
    request.script = &script;
    request.title = title_;
    request.own_name = std::string(LastComponent(start_.program_path));
    request.hand_over = [&] {
      std::string parameters = QuoteCommandLineArgument("/FINISH=" + start_.program_path);
      if (log_path_) parameters += " " + QuoteCommandLineArgument("/LOG=" + *log_path_);
      return removal_.StartTemporaryCopy(parameters);
    };
    RemovalResult result;
    try {
      result = RemoveInstallation(request, system_, removal_, log_, timing_.removal);
    } catch (const FileError& error) {
      return Tell(kUninstallIncomplete, ui::MessageKind::kError,
                  "Cannot remove " + title_ + ": " + error.what() + "\r\n\r\nNothing was removed.");
    }
    if (!result.leftovers.empty()) {
      return Tell(kUninstallIncomplete, ui::MessageKind::kWarning,
                  LeftoversText(title_, result.leftovers));
    }
    std::string done = title_ + " was removed.";
    if (result.destination_kept) {
      done += "\r\n\r\nThe folder \"" + script.destination +
              "\" was kept: it holds files that were not installed with " + title_ + ".";
    }
    return Tell(kUninstallDone, ui::MessageKind::kInformation, done);
  }

  std::vector<std::string> DesktopFolders() {
    return {system_.SpecialFolderPath(kCsidlDesktopDirectory, Create::kYes),
            system_.SpecialFolderPath(kCsidlCommonDesktopDirectory, Create::kYes)};
  }

  int NeedsAdministrator() {
    return Tell(
        kUninstallNeedsAdmin, ui::MessageKind::kError,
        "Administrator rights are needed to remove " + title_ + ".\r\n\r\nNothing was removed.");
  }

  // Logs `text` and, unless silent, shows it.
  void Say(ui::MessageKind kind, const std::string& text) {
    log_.Line(ReplaceAllText(text, "\r\n", " ", /*case_sensitive=*/true));
    if (!silent_) toolkit_.ShowMessage(kind, text, ui::MessageButtons::kOk);
  }

  // Says `text`; gives `status`.
  int Tell(int status, ui::MessageKind kind, const std::string& text) {
    Say(kind, text);
    return status;
  }

  const UninstallerStart& start_;
  ui::Toolkit& toolkit_;
  SystemServices& system_;
  RemovalServices& removal_;
  const UninstallerTiming& timing_;
  bool silent_ = false;
  bool elevated_ = false;
  RunLog log_;
  std::optional<std::string> log_path_;
  std::string title_;
};

}  // namespace

int RunUninstaller(const UninstallerStart& start, ui::Toolkit& toolkit, SystemServices& system,
                   RemovalServices& removal, const UninstallerTiming& timing) {
  return Uninstaller(start, toolkit, system, removal, timing).Run();
}

}  // namespace zipsetup
