#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/test_util.h"
#include "install/command_line.h"
#include "install/run_log.h"
#include "install/setup_options.h"

namespace zipsetup {
namespace {

const std::vector<SwitchSpec> kSpecs = {
    {"VERYSILENT", false}, {"SILENT", false}, {"DIR", true}, {"LOG", true}, {"?", false}};

TEST(CommandLineTest, Table) {
  struct Case {
    std::vector<std::string> arguments;
    std::string want;  // "NAME=value;..." then "|plain,..."; or "error" for a usage error
  } cases[] = {
      {{}, "|"},
      {{"D:\\Tools"}, "|D:\\Tools"},
      {{"D:\\Tools", "ignored"}, "|D:\\Tools,ignored"},
      {{"/VERYSILENT"}, "VERYSILENT=;|"},
      {{"-verysilent"}, "VERYSILENT=;|"},
      {{"/VerySilent", "/dir=C:\\A B"}, "DIR=C:\\A B;VERYSILENT=;|"},
      {{"/DIR=\"C:\\Program Files\\App\""}, "DIR=C:\\Program Files\\App;|"},
      {{"/DIR=C:\\x=y"}, "DIR=C:\\x=y;|"},
      {{"C:\\Dest", "/SILENT"}, "SILENT=;|C:\\Dest"},
      {{"/?"}, "?=;|"},
      {{"/"}, "|/"},
      {{"/QUIET"}, "error"},
      {{"/SILENT", "/silent"}, "error"},
      {{"/DIR"}, "error"},
      {{"/DIR="}, "error"},
      {{"/DIR=\"\""}, "error"},
      {{"/SILENT=yes"}, "error"},
      {{"/LOG=a", "-Log=b"}, "error"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.arguments) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    std::string got;
    try {
      const ParsedCommandLine parsed = ParseCommandLine(c.arguments, kSpecs);
      for (const auto& [name, value] : parsed.switches) got += name + "=" + value + ";";
      got += "|";
      for (size_t i = 0; i < parsed.plain.size(); ++i) got += (i ? "," : "") + parsed.plain[i];
    } catch (const UsageError& e) {
      got = "error";
      EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_EQ(got, c.want);
  }
}

// The setup's own switches, read into its options.
std::string Describe(const SetupOptions& o) {
  const char* modes[] = {"window", "silent", "verysilent"};
  std::string d = modes[static_cast<int>(o.mode)];
  if (o.destination) d += " dir=" + *o.destination;
  if (o.portable) d += " portable";
  if (o.clean) d += " clean";
  if (o.no_shortcut) d += " noshortcut";
  if (o.no_plugin_links) d += " nopluginlinks";
  if (o.launch) d += " launch";
  if (o.log_file) d += " log=" + *o.log_file;
  if (o.help) d += " help";
  if (o.no_cancel) d += " nocancel";
  if (o.scope == InstallScope::kAllUsers) d += " allusers";
  if (o.scope == InstallScope::kCurrentUser) d += " currentuser";
  return d;
}

TEST(SetupOptionsTest, Table) {
  struct Case {
    std::vector<std::string> arguments;
    std::string want;  // Describe() of the options, or "error" for a usage error
  } cases[] = {
      {{}, "window"},
      {{"C:\\Dest"}, "window dir=C:\\Dest"},
      {{"C:\\Dest", "second"}, "window dir=C:\\Dest"},
      {{"C:\\Dest", "/VERYSILENT"}, "verysilent dir=C:\\Dest"},
      {{"C:\\Plain", "/dir=\"C:\\A B\"", "/silent"}, "silent dir=C:\\A B"},
      {{"-Portable", "-CLEAN", "/noShortcut", "/NOPLUGINLINKS", "/Launch", "/VerySilent"},
       "verysilent portable clean noshortcut nopluginlinks launch"},
      {{"/LOG=\"C:\\Logs\\setup.log\"", "/SILENT"}, "silent log=C:\\Logs\\setup.log"},
      {{"/?"}, "window help"},
      {{"-help", "/VERYSILENT"}, "verysilent help"},
      {{"/SILENT", "/VERYSILENT"}, "error"},
      {{"/VERYSILENT", "/verysilent"}, "error"},
      {{"/DIR=C:\\A", "-dir=C:\\B"}, "error"},
      {{"/DIR"}, "error"},
      {{"/LOG="}, "error"},
      {{"/LAUNCH=yes"}, "error"},
      {{"/QUIET"}, "error"},
      {{"/NOICONS"}, "error"},
      // What deployment tools pass.
      {{"/S"}, "verysilent"},
      {{"-s", "/D=C:\\A"}, "error"},
      {{"/S", "/VERYSILENT"}, "verysilent"},
      {{"/S", "/SILENT"}, "error"},
      {{"/S", "/s"}, "error"},
      {{"/S="}, "error"},
      {{"/SP-", "/SUPPRESSMSGBOXES", "/NORESTART", "/VERYSILENT"}, "verysilent"},
      {{"/sp-", "/suppressmsgboxes", "/norestart"}, "window"},
      {{"/SP"}, "error"},
      {{"/SILENT", "/NOCANCEL"}, "silent nocancel"},
      {{"/NoCancel"}, "window nocancel"},
      {{"/NORESTART=1"}, "error"},
      // For whom: one or the other, or neither.
      {{"/ALLUSERS", "/VERYSILENT"}, "verysilent allusers"},
      {{"-currentuser", "/SILENT"}, "silent currentuser"},
      {{"/AllUsers"}, "window allusers"},
      {{"/ALLUSERS", "/CURRENTUSER"}, "error"},
      {{"/CURRENTUSER", "/allusers", "/VERYSILENT"}, "error"},
      {{"/ALLUSERS", "/allusers"}, "error"},
      {{"/ALLUSERS=1"}, "error"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.arguments) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    std::string got;
    try {
      got = Describe(ParseSetupOptions(c.arguments));
    } catch (const UsageError& e) {
      got = "error";
      EXPECT_NE(std::string(e.what()), "");
    }
    EXPECT_EQ(got, c.want);
  }
}

TEST(SetupOptionsTest, ARefusedCommandLineStillNamesItsLogAndSilence) {
  struct Case {
    std::vector<std::string> arguments;
    std::string log;  // "" for none
    bool very_silent;
  } cases[] = {
      {{"/QUIET", "/LOG=\"C:\\A B\\setup.log\"", "-verysilent"}, "C:\\A B\\setup.log", true},
      {{"/LOG=", "/log=second.log", "/LOG=third.log"}, "second.log", false},
      {{"/SILENT", "/SILENT", "VERYSILENT"}, "", false},
      {{"/QUIET", "/S"}, "", true},
      {{"/QUIET", "-s"}, "", true},
      {{"/QUIET", "/SP-"}, "", false},
  };
  for (const Case& c : cases) {
    const RefusedCommandLine refused = ReadRefusedCommandLine(c.arguments);
    EXPECT_EQ(refused.log_file.value_or(""), c.log);
    EXPECT_EQ(refused.very_silent, c.very_silent);
  }
}

TEST(SetupOptionsTest, UsageNamesEverySwitchAndExitCode) {
  const std::string usage = SetupUsage();
  for (const char* word :
       {"/VERYSILENT", "/SILENT",        "/DIR=",        "/PORTABLE",   "/CLEAN",
        "/NOSHORTCUT", "/NOPLUGINLINKS", "/LAUNCH",      "/LOG=",       "/HELP",
        "/?",          "/S\t",           "/NOCANCEL",    "/SP-",        "/SUPPRESSMSGBOXES",
        "/NORESTART",  "/ALLUSERS",      "/CURRENTUSER", "0 installed", "7 cancelled"}) {
    EXPECT_NE(usage.find(word), std::string::npos) << word;
  }
}

TEST(RunLogTest, RunsAppendTimeStampedLinesToOneFile) {
  testing::ScratchDir dir;
  const std::string path = dir.Join("setup.log");
  std::vector<std::string> echoed;
  {
    RunLog first(path);
    first.SetEcho([&](const std::string& line) { echoed.push_back(line); });
    first.Line("first run");
  }
  RunLog(path).Line("second run: J\xC3\xBCrgen");
  RunLog().Line("kept nowhere");
  const std::string text = testing::ReadWholeFile(path);
  EXPECT_TRUE(std::regex_match(
      text, std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d first run\r\n"
                       "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d second run: J\xC3\xBCrgen\r\n")))
      << text;
  EXPECT_EQ(echoed, std::vector<std::string>{"first run"});
}

}  // namespace
}  // namespace zipsetup
