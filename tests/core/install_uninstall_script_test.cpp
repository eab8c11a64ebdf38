/*
 * Pins down, by comparison with literal expectations, the batch script that removes an installed
 * package and the registry values that describe it. The script tests pass a destination, package
 * items, a shortcut path, a registry root and a key to UninstallScriptLines, and
 * UninstallScriptText turns such lines into the file's text. The registry tests fill an
 * UninstallEntry and read it back as string values and as DWORDs, the publisher coming from a
 * parsed manifest in one of them. The expectations are ordered vectors or exact text in most
 * tests, so a changed order fails as surely as a changed value.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "build_settings.h"
#include "install/uninstall_script.h"
#include "package/manifest.h"

namespace zipsetup {
namespace {

const char kGuid[] = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";

TEST(UninstallScriptTest, WorkedExampleByteForByte) {
  const std::vector<PackageItem> items = {
      {"App.exe", false},  {"data/", true},          {"data/a.txt", false},
      {"Info.txt", false}, {"uninstall.exe", false},
  };
  const std::string text = UninstallScriptText(
      UninstallScriptLines("C:\\Program Files\\App", items, "C:\\Users\\user\\Desktop\\App.lnk",
                           RegistryRoot::kCurrentUser, UninstallKey(kGuid)));
  EXPECT_EQ(text,
            "del \"C:\\Program Files\\App\\uninstall.exe\"\r\n"
            "del \"C:\\Program Files\\App\\Info.txt\"\r\n"
            "del \"C:\\Program Files\\App\\data\\a.txt\"\r\n"
            "del \"C:\\Program Files\\App\\App.exe\"\r\n"
            "rd \"C:\\Program Files\\App\\data\\\"\r\n"
            "del \"C:\\Users\\user\\Desktop\\App.lnk\"\r\n"
            "reg delete HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
            "Uninstall\\{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0} /f\r\n"
            "del \"C:\\Program Files\\App\\uninstall.bat\"\r\n"
            "rd \"C:\\Program Files\\App\"\r\n");
}

TEST(UninstallScriptTest, NoShortcutAdministratorAndNestedFolders) {
  const std::vector<PackageItem> items = {
      {"a/", true}, {"a/b/", true}, {"a/b/c.txt", false}, {"x/y.txt", false}};
  // The empty shortcut path yields no del line at all, and kLocalMachine changes only the root
  // named in the reg line.
  const std::vector<std::string> lines = UninstallScriptLines(
      "D:\\Apps\\", items, "", RegistryRoot::kLocalMachine, UninstallKey(kGuid));
  const std::vector<std::string> want = {
      "del \"D:\\Apps\\x\\y.txt\"",  // no "\\" doubled after a trailing separator
      "del \"D:\\Apps\\a\\b\\c.txt\"",
      "rd \"D:\\Apps\\a\\b\\\"",  // listed after its parent, removed before it
      "rd \"D:\\Apps\\a\\\"",
      "reg delete HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" +
          std::string(kGuid) + " /f",
      "del \"D:\\Apps\\uninstall.bat\"",
      "rd \"D:\\Apps\\\"",
  };
  EXPECT_EQ(lines, want);
}

TEST(UninstallScriptTest, RefusedPathsGetNoLineAndPercentIsDoubled) {
  // Of these fourteen items three survive: ok..txt, whose dots are merely part of a name, and the
  // two under 100%. The others climb out of the destination, are absolute, hold a quote or line
  // break, or are names Windows treats specially, such as nul.txt, COM1 or one ending in a dot.
  const std::vector<PackageItem> items = {
      {"../evil.dll", false},     {"C:/x.dll", false},
      {"//server/x", false},      {"\\\\server\\x", false},
      {"a/../../b", false},       {"a/\"&calc&\"", false},
      {"line\r\nformat", false},  {"..", true},
      {"ok..txt", false},         {"100%/", true},
      {"100%/%PATH%.txt", false}, {"bin/nul.txt", false},
      {"uninstall.exe.", false},  {"COM1", true},
  };
  const std::vector<std::string> lines = UninstallScriptLines(
      "C:\\50%", items, "C:\\Desk\\%x%.lnk", RegistryRoot::kCurrentUser, UninstallKey(kGuid));
  // In a batch file %% stands for one literal percent sign, while %PATH% would be replaced by the
  // variable's value. The doubling therefore applies to the destination and the shortcut as well
  // as to the items.
  const std::vector<std::string> want = {
      "del \"C:\\50%%\\100%%\\%%PATH%%.txt\"",
      "del \"C:\\50%%\\ok..txt\"",
      "rd \"C:\\50%%\\100%%\\\"",
      "del \"C:\\Desk\\%%x%%.lnk\"",
      "reg delete HKEY_CURRENT_USER" + UninstallKey(kGuid) + " /f",
      "del \"C:\\50%%\\uninstall.bat\"",
      "rd \"C:\\50%%\"",
  };
  EXPECT_EQ(lines, want);
}

TEST(UninstallScriptTest, ShortcutLineThatWouldCarryCommandsIsLeftOut) {
  // A quote in the path would close the quoted argument and let & start another command; a line
  // break would start a new script line. Only the shortcut's line is dropped, and the rest of the
  // script stays complete.
  for (const char* shortcut : {"C:\\Desk\\A\" & calc & \".lnk", "C:\\Desk\\A\r\ncalc.lnk"}) {
    SCOPED_TRACE(shortcut);
    const std::vector<std::string> lines = UninstallScriptLines(
        "C:\\App", {}, shortcut, RegistryRoot::kCurrentUser, UninstallKey(kGuid));
    const std::vector<std::string> want = {
        "reg delete HKEY_CURRENT_USER" + UninstallKey(kGuid) + " /f",
        "del \"C:\\App\\uninstall.bat\"",
        "rd \"C:\\App\"",
    };
    EXPECT_EQ(lines, want);
  }
}

TEST(UninstallScriptTest, EmptyScriptTextAndLineEnds) {
  EXPECT_EQ(UninstallScriptText({}), "");
  // Each line is terminated rather than separated, so the last one also ends in CR LF and an empty
  // line becomes a bare CR LF.
  EXPECT_EQ(UninstallScriptText({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

// Two digits each for year, month and day, zero padded. The century is dropped, so 2009 gives 09
// and 2100 gives 00.
TEST(UninstallScriptTest, InstallDateIsSixDigits) {
  EXPECT_EQ(InstallDateText({2025, 3, 14}), "250314");
  EXPECT_EQ(InstallDateText({2009, 12, 1}), "091201");
  EXPECT_EQ(InstallDateText({2100, 1, 31}), "000131");
}

TEST(UninstallScriptTest, TheTenValuesInOrderThenTheQuietUninstall) {
  // The publisher is left unset, so the expected Publisher, URLInfoAbout and Contact are what a
  // default entry yields.
  UninstallEntry entry;
  entry.display_name = "Example Synth";
  entry.executable_path = "C:\\Program Files\\Example Synth\\x64\\synth.exe";
  // The trailing space is deliberate input: both version values must carry the text unchanged, not
  // trimmed.
  entry.version_text = "v1.2.0 ";
  entry.install_date = {2025, 3, 14};
  entry.destination = "C:\\Program Files\\Example Synth";
  const std::vector<RegistryValue> want = {
      {"DisplayName", "Example Synth"},
      {"DisplayIcon", "C:\\Program Files\\Example Synth\\x64\\synth.exe"},
      {"DisplayVersion", "v1.2.0 "},
      {"ApplicationVersion", "v1.2.0 "},
      {"InstallDate", "250314"},
      {"InstallLocation", "C:\\Program Files\\Example Synth"},
      {"UninstallString", "\"C:\\Program Files\\Example Synth\\uninstall.exe\""},
      {"Publisher", "Varnholt"},
      {"URLInfoAbout", settings::kPublisherUrl},
      {"Contact", settings::kSupportEmail},
      {"QuietUninstallString", "\"C:\\Program Files\\Example Synth\\uninstall.exe\" /VERYSILENT"},
  };
  EXPECT_EQ(UninstallRegistryValues(entry), want);
}

// One byte past a full kilobyte counts as another, so 1025 gives 2. 5 << 30 bytes divide evenly
// into 5 << 20 KB, while 1 << 50 bytes would be 1 << 40 KB and is capped instead of wrapping round
// to 0.
TEST(UninstallScriptTest, DwordValuesGiveTheSizeInKilobytesRoundedUp) {
  struct Case {
    int64_t bytes;
    uint32_t kb;
  } cases[] = {
      {0, 0},
      {1, 1},
      {1024, 1},
      {1025, 2},
      {int64_t{5} << 30, 5u << 20},
      {int64_t{1} << 50, 0xFFFFFFFFu},  // more than a DWORD holds: the most it does
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    UninstallEntry entry;
    entry.installed_bytes = c.bytes;
    // NoModify and NoRepair are 1 whatever the size, even for an entry of 0 bytes.
    const std::vector<RegistryDword> want = {
        {"EstimatedSize", c.kb}, {"NoModify", 1}, {"NoRepair", 1}};
    EXPECT_EQ(UninstallRegistryDwords(entry), want);
  }
}

// The entry names the package's publisher; a package without the lines
// names the kit's, and one that names its own publisher never gets the
// kit's address or contact. Each value is written, empty where there is
// none, so an entry rewritten in place keeps nothing of an earlier one.
TEST(UninstallScriptTest, TheEntryNamesThePackagesPublisher) {
  // The manifest is raw text fed to the parser; publisher, url and contact are the values expected
  // in the entry.
  struct Case {
    const char* name;
    const char* manifest;
    std::string publisher, url, contact;
  } cases[] = {
      {"an older package: the kit's", "Title=A", settings::kPublisher, settings::kPublisherUrl,
       settings::kSupportEmail},
      {"all three",
       "Publisher=Example Audio\nPublisherURL=HTTPS://audio.example/\n"
       "SupportContact=help@audio.example",
       "Example Audio", "HTTPS://audio.example/", "help@audio.example"},
      {"a name alone: nothing of the kit's", "Publisher=Example Audio", "Example Audio", "", ""},
      {"an empty name", "Publisher=\nSupportContact=help@audio.example", "", "",
       "help@audio.example"},
      {"an address alone: the kit's name and contact", "PublisherURL=http://audio.example/",
       settings::kPublisher, "http://audio.example/", settings::kSupportEmail},
      {"an address that is no web page is left out",
       "Publisher=Example Audio\nPublisherURL=file:///C:/Windows/notepad.exe", "Example Audio", "",
       ""},
      {"nor is a bare host name", "Publisher=E\nPublisherURL=audio.example", "E", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UninstallEntry entry;
    entry.publisher = PublisherOf(ParseManifest(c.manifest));
    std::map<std::string, std::string> values;
    for (const RegistryValue& value : UninstallRegistryValues(entry)) {
      values[value.name] = value.value;
    }
    // This has to hold before the lookups below, since operator[] on a map creates an empty string
    // for a missing name, and a value never written would then pass as one written empty. Being a
    // map, it also shows that the eleven names are distinct.
    ASSERT_EQ(values.size(), 11u);
    EXPECT_EQ(values["Publisher"], c.publisher);
    EXPECT_EQ(values["URLInfoAbout"], c.url);
    EXPECT_EQ(values["Contact"], c.contact);
  }
}

}  // namespace
}  // namespace zipsetup
