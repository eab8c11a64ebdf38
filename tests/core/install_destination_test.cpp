#include <gtest/gtest.h>

#include <string>

#include "install/destination.h"

namespace zipsetup {
namespace {

DestinationBases WindowsBases(bool windows64) {
  DestinationBases bases;
  bases.program_folder = "D:\\Downloads\\";
  bases.local_app_data = "C:\\Users\\Ann\\AppData\\Local\\";
  bases.desktop = "C:\\Users\\Ann\\Desktop\\";
  bases.program_files = windows64 ? "C:\\Program Files (x86)\\" : "C:\\Program Files\\";
  bases.windows64 = windows64;
  return bases;
}

TEST(DestinationTest, SixEntriesInOrder) {
  const auto entries = DestinationEntries("App", WindowsBases(true));
  EXPECT_EQ(entries[0], "D:\\Downloads\\App");
  EXPECT_EQ(entries[1], "C:\\App");
  EXPECT_EQ(entries[2], "C:\\Users\\Ann\\AppData\\Local\\App");
  EXPECT_EQ(entries[kDefaultDestinationEntry], "C:\\Users\\Ann\\AppData\\Local\\Programs\\App");
  EXPECT_EQ(entries[kPortableDestinationEntry], "C:\\Users\\Ann\\Desktop\\App");
  EXPECT_EQ(entries[kProgramFilesDestinationEntry], "C:\\Program Files\\App");
}

TEST(DestinationTest, ProgramFilesKeptAsReportedOn32BitWindows) {
  DestinationBases bases = WindowsBases(false);
  bases.program_files = "C:\\Program Files (x86)\\";  // a 32-bit system may name it so
  EXPECT_EQ(DestinationEntries("App", bases)[5], "C:\\Program Files (x86)\\App");
}

TEST(DestinationTest, X86RemovedInAnyCaseAndEveryOccurrence) {
  EXPECT_EQ(NativeProgramFiles("C:\\Program Files (X86)\\", true), "C:\\Program Files\\");
  EXPECT_EQ(NativeProgramFiles("E:\\A (x86)\\B (x86)\\", true), "E:\\A\\B\\");
  EXPECT_EQ(NativeProgramFiles("E:\\A (x86)\\", false), "E:\\A (x86)\\");
}

TEST(DestinationTest, MissingSystemFoldersAndEmptyTitle) {
  const auto missing = DestinationEntries("App", DestinationBases{});
  EXPECT_EQ(missing[2], "\\App");
  EXPECT_EQ(missing[3], "\\Programs\\App");
  EXPECT_EQ(missing[4], "\\App");
  EXPECT_EQ(missing[5], "\\App");

  const auto untitled = DestinationEntries("", WindowsBases(true));
  EXPECT_EQ(untitled[0], "D:\\Downloads\\");
  EXPECT_EQ(untitled[1], "C:\\");
  EXPECT_EQ(untitled[4], "C:\\Users\\Ann\\Desktop\\");
  EXPECT_EQ(untitled[5], "C:\\Program Files\\");
}

TEST(DestinationTest, TitleSuffixRule) {
  struct Case {
    const char* text;
    const char* title;
    const char* want;
  } cases[] = {
      {"C:\\Program Files", "App", "C:\\Program Files\\App"},
      {"C:\\Program Files\\App", "App", "C:\\Program Files\\App"},
      {"C:\\Program Files\\App\\", "App", "C:\\Program Files\\App\\App"},  // "\" defeats it
      {"c:\\apps\\app", "App", "c:\\apps\\app\\App"},                      // case counts
      {"C:\\MyApp", "App", "C:\\MyApp"},  // a plain suffix test, not a component test
      {"D:\\", "App", "D:\\App"},
      {"C:/x/", "App", "C:/x/App"},
      {"", "App", "\\App"},
      {"C:\\Anything", "", "C:\\Anything"},  // an empty title always matches
      {"", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " + " + c.title);
    EXPECT_EQ(WithTitleSuffix(c.text, c.title), c.want);
  }
}

TEST(DestinationTest, DriveRootForm) {
  EXPECT_TRUE(HasDriveRoot("C:\\App"));
  EXPECT_TRUE(HasDriveRoot("x/y:\\z"));
  EXPECT_FALSE(HasDriveRoot("\\\\server\\share\\App"));
  EXPECT_FALSE(HasDriveRoot("App"));
  EXPECT_FALSE(HasDriveRoot("C:App"));
  EXPECT_FALSE(HasDriveRoot("C:/App"));
}

// What CommandLineToArgvW gives back for one quoted argument, so the quoting
// is checked against the reading rules rather than against itself.
std::string ReadBackQuotedArgument(const std::string& arg) {
  std::string out;
  bool quoted = false;
  size_t i = 0;
  while (i < arg.size()) {
    size_t backslashes = 0;
    while (i < arg.size() && arg[i] == '\\') ++backslashes, ++i;
    if (i < arg.size() && arg[i] == '"') {
      out.append(backslashes / 2, '\\');
      if (backslashes % 2 == 1) {
        out += '"';
      } else {
        quoted = !quoted;
      }
      ++i;
    } else {
      out.append(backslashes, '\\');
      if (i < arg.size()) out += arg[i++];
    }
  }
  EXPECT_FALSE(quoted) << "unbalanced quotes in " << arg;
  return out;
}

TEST(DestinationTest, RestartArgumentSurvivesTheCommandLine) {
  struct Case {
    const char* value;
    const char* quoted;
  } cases[] = {
      {"C:\\Program Files\\App", "\"C:\\Program Files\\App\""},
      {"D:\\", "\"D:\\\\\""},
      {"D:\\Apps\\\\", "\"D:\\Apps\\\\\\\\\""},
      {"a\\\"b", "\"a\\\\\\\"b\""},
      {"", "\"\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QuoteCommandLineArgument(c.value), c.quoted);
    EXPECT_EQ(ReadBackQuotedArgument(QuoteCommandLineArgument(c.value)), c.value);
  }
}

TEST(DestinationTest, WhatTheCleanInstallMayEmpty) {
  const std::vector<std::string> shell = {"C:\\Windows", "C:\\Program Files",
                                          "C:\\Users\\Ann\\Documents", "\\\\srv\\home\\ann"};
  struct Case {
    const char* folder;
    bool script;
    bool may;
  } cases[] = {
      {"C:\\", false, false},
      {"C:", true, false},
      {"D:\\", true, false},
      {"\\\\srv\\share", true, false},
      {"\\\\srv\\share\\", true, false},
      {"", true, false},
      {"C:\\Windows", true, false},
      {"c:/windows/", true, false},
      {"C:\\Program Files", true, false},
      {"C:\\Users", true, false},
      {"C:\\Users\\Ann", true, false},
      {"\\\\srv\\home", true, false},
      {"C:\\Program Files\\App", false, true},
      {"C:\\Program Files\\app\\", false, true},
      {"C:\\Program Files\\Other", false, false},
      {"C:\\Program Files\\Other", true, true},
      {"C:\\Users\\Ann\\Documents\\App", false, true},
      {"C:\\Program Files\\My App", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    EXPECT_EQ(MayCleanFolder(c.folder, "App", shell, c.script), c.may);
  }
}

TEST(DestinationTest, TheRefusalOfTheCleanInstallSaysWhy) {
  const std::vector<std::string> shell = {"C:\\Windows", "C:\\Users\\Ann\\Documents"};
  const struct {
    const char* folder;
    const char* why;
  } cases[] = {
      {"C:\\", "it is a drive's root"},
      {"c:/windows/", "it is the folder the system names \"C:\\Windows\""},
      // Named after the title, and no folder of the system: it may be emptied.
      {"C:\\Users\\App", nullptr},
      {"C:\\Users", "it holds the folder the system names \"C:\\Users\\Ann\\Documents\""},
      {"C:\\Program Files\\Other", "it is not named \"App\" and holds no earlier install"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::optional<std::string> why = WhyNotCleanFolder(c.folder, "App", shell, false);
    EXPECT_EQ(why.value_or("(none)"), c.why ? c.why : "(none)");
  }
  EXPECT_EQ(WhyNotCleanFolder("C:\\Users\\App", "App", {"C:\\Users\\App\\Desktop"}, true),
            "it holds the folder the system names \"C:\\Users\\App\\Desktop\"");
}

}  // namespace
}  // namespace zipsetup
