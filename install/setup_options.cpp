#include "install/setup_options.h"

#include "install/command_line.h"
#include "system/text.h"
#include "system/user_steps.h"

namespace zipsetup {

namespace {

const std::vector<SwitchSpec>& SetupSwitches() {
  static const std::vector<SwitchSpec> switches = {
      {"VERYSILENT", false},
      {"SILENT", false},
      {"DIR", true},
      {"PORTABLE", false},
      {"CLEAN", false},
      {"NOSHORTCUT", false},
      {"NOPLUGINLINKS", false},
      {"LAUNCH", false},
      {"LOG", true},
      {"HELP", false},
      {"?", false},
      {kHandBackSwitch, true},
      {"S", false},
      {"NOCANCEL", false},
      {"ALLUSERS", false},
      {"CURRENTUSER", false},
      // Passed by deployment tools; nothing here for them to change.
      {"SP-", false},
      {"SUPPRESSMSGBOXES", false},
      {"NORESTART", false},
  };
  return switches;
}

}  // namespace

SetupOptions ParseSetupOptions(const std::vector<std::string>& arguments) {
  const ParsedCommandLine parsed = ParseCommandLine(arguments, SetupSwitches());
  SetupOptions options;
  const bool very_silent = parsed.Has("VERYSILENT") || parsed.Has("S");
  if (very_silent && parsed.Has("SILENT")) {
    throw UsageError("\"/SILENT\" and \"/VERYSILENT\" exclude each other");
  }
  if (very_silent) options.mode = RunMode::kVerySilent;
  if (parsed.Has("SILENT")) options.mode = RunMode::kSilent;
  if (parsed.Has("ALLUSERS") && parsed.Has("CURRENTUSER")) {
    throw UsageError("\"/ALLUSERS\" and \"/CURRENTUSER\" exclude each other");
  }
  if (parsed.Has("ALLUSERS")) options.scope = InstallScope::kAllUsers;
  if (parsed.Has("CURRENTUSER")) options.scope = InstallScope::kCurrentUser;
  options.destination = parsed.Value("DIR");
  if (!options.destination && !parsed.plain.empty()) options.destination = parsed.plain.front();
  options.portable = parsed.Has("PORTABLE");
  options.clean = parsed.Has("CLEAN");
  options.no_shortcut = parsed.Has("NOSHORTCUT");
  options.no_plugin_links = parsed.Has("NOPLUGINLINKS");
  options.launch = parsed.Has("LAUNCH");
  options.log_file = parsed.Value("LOG");
  options.help = parsed.Has("HELP") || parsed.Has("?");
  options.no_cancel = parsed.Has("NOCANCEL");
  options.hand_back = parsed.Value(kHandBackSwitch);
  return options;
}

std::string SetupUsage() {
  return "Usage: Setup.exe [folder] [switches]\r\n"
         "\r\n"
         "/VERYSILENT, /S\tinstall with no window and no question\r\n"
         "/SILENT\tinstall showing the progress only, with no question\r\n"
         "/NOCANCEL\twith /SILENT: closing the window does not cancel\r\n"
         "/DIR=folder\tthe destination folder (the title is appended unless it ends the folder)\r\n"
         "/ALLUSERS\tinstall for every user (Program Files); needs administrator rights\r\n"
         "/CURRENTUSER\tinstall for this user only (local AppData\\Programs)\r\n"
         "/PORTABLE\ta portable install: no uninstaller, no desktop shortcut\r\n"
         "/CLEAN\tempty the destination first (only a folder of this application)\r\n"
         "/NOSHORTCUT\tno desktop shortcut\r\n"
         "/NOPLUGINLINKS\tno links in the VST plug-in folders\r\n"
         "/LAUNCH\tstart the application and open its web pages at the end\r\n"
         "/LOG=file\tappend a log of the run to the file (UTF-8)\r\n"
         "/HELP, /?\tthis text\r\n"
         "/SP-, /SUPPRESSMSGBOXES, /NORESTART\taccepted; they change nothing\r\n"
         "\r\n"
         "Exit codes: 0 installed, 1 package missing or damaged, 2 usage error,\r\n"
         "3 destination refused, 4 not enough free space, 5 administrator rights needed,\r\n"
         "6 files in use, 7 cancelled.";
}

RefusedCommandLine ReadRefusedCommandLine(const std::vector<std::string>& arguments) {
  RefusedCommandLine refused;
  for (const std::string& argument : arguments) {
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) continue;
    const std::string upper = AsciiUpper(argument.substr(1));
    if (upper == "VERYSILENT" || upper == "S") refused.very_silent = true;
    if (!refused.log_file && upper.starts_with("LOG=") && upper.size() > 4) {
      // The parser's own reading of the value, quotes dropped.
      try {
        refused.log_file = ParseCommandLine({argument}, {{"LOG", true}}).Value("LOG");
      } catch (const UsageError&) {
      }
    }
  }
  return refused;
}

}  // namespace zipsetup
