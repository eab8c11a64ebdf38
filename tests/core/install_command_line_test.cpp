#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "core/test_util.h"
#include "install/command_line.h"
#include "install/run_log.h"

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
