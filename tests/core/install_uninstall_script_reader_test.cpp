/*
 * Feeds the lines that UninstallScriptLines and UninstallScriptText produce back into
 * ReadUninstallScript, and checks that these are accepted while altered copies are refused with
 * the right line number. WrittenLines builds the lines from one shared item list, and Places gives
 * the folders the reader compares them with. The tests address lines by fixed index: 0 to 6 are
 * files, 7 to 9 folders, 10 the shortcut, 11 the registry key, 12 uninstall.bat and 13 the
 * destination. Adding or moving an item therefore shifts the indices in several tests.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "install/uninstall_script.h"
#include "install/uninstall_script_reader.h"

namespace zipsetup {
namespace {

const char kGuid[] = "{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
// A user outside ASCII, whose default destination lies in the profile.
const std::string kProfile = "C:\\Users\\J\xC3\xBCrgen";
// The strings below are built from kProfile and from each other, so their order must stay: objects
// at namespace scope in one file are initialised in order of declaration. The % puts "%%" into the
// written paths, which the reader has to turn back.
const std::string kDestination = kProfile + "\\AppData\\Local\\Programs\\Synth 100%";
const std::string kDesktop = kProfile + "\\Desktop\\";
const std::string kShortcut = kProfile + "\\Desktop\\Synth 100%.lnk";
const std::string kKeyPath =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(kGuid);

// Files and folders are each written in reverse of this order, all files first. "./" stands for
// the destination itself, and "/leading.txt" brings a second backslash into the joined path.
const std::vector<PackageItem> kItems = {
    {"Synth.exe", false},    {"data/", true},          {"data/a b.txt", false},
    {"data/sub/", true},     {"data/sub/%x%", false},  {"./", true},
    {"Info.txt", false},     {"uninstall.exe", false}, {"r\xC3\xA9sum\xC3\xA9.txt", false},
    {"/leading.txt", false},
};

// One desktop ends in a backslash and the other does not, and shortcuts below both must be
// accepted. With a null callback the reader has only its own text comparison to match the folders.
ScriptPlaces Places(const std::string& own_folder = kDestination) {
  return {own_folder, {kDesktop, "C:\\Users\\Public\\Desktop"}, nullptr};
}

// The defaults give fourteen lines. An empty shortcut leaves out index 10 and moves the last three
// lines up by one.
std::vector<std::string> WrittenLines(const std::string& destination = kDestination,
                                      const std::string& shortcut = kShortcut,
                                      RegistryRoot root = RegistryRoot::kCurrentUser) {
  return UninstallScriptLines(destination, kItems, shortcut, root, UninstallKey(kGuid));
}

TEST(UninstallScriptReaderTest, AcceptsEveryScriptTheInstallWrites) {
  struct Case {
    const char* name;
    std::string destination;
    std::string shortcut;
    RegistryRoot root;
  } cases[] = {
      {"user entry with shortcut", kDestination, kShortcut, RegistryRoot::kCurrentUser},
      {"machine entry", kDestination, kShortcut, RegistryRoot::kLocalMachine},
      {"no shortcut", kDestination, "", RegistryRoot::kCurrentUser},
      {"destination with a trailing backslash", kDestination + "\\", kShortcut,
       RegistryRoot::kLocalMachine},
      {"shortcut on the common desktop", kDestination, "C:\\Users\\Public\\Desktop\\Synth.LNK",
       RegistryRoot::kLocalMachine},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::string> lines = WrittenLines(c.destination, c.shortcut, c.root);
    UninstallScript script;
    // ASSERT ends the whole test at the first refusal, because the checks below would otherwise
    // look at an unfilled script. Places() has no trailing backslash, so the case that adds one
    // also shows that the match ignores it.
    ASSERT_NO_THROW(script = ReadUninstallScript(UninstallScriptText(lines), Places()));
    // The destination comes back as the script spells it, including a trailing backslash, not as
    // Places spells it.
    EXPECT_EQ(script.destination, c.destination);
    EXPECT_EQ(script.root, c.root);
    EXPECT_EQ(script.key, kKeyPath);
    ASSERT_EQ(script.lines.size(), lines.size());
    std::string kinds;
    for (size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(script.lines[i].text, lines[i]);
      // The letters follow the numeric order of the kind enumerators: file, folder, shortcut,
      // registry key, the script, the destination. Reordering the enum means reordering this
      // string.
      kinds += "FDSRBE"[static_cast<int>(script.lines[i].kind)];
    }
    // Seven files (Info.txt included), three folders (one the destination
    // itself), the shortcut, the key, the script, the destination.
    EXPECT_EQ(kinds, std::string("FFFFFFFDDD") + (c.shortcut.empty() ? "" : "S") + "RBE");
  }
}

TEST(UninstallScriptReaderTest, NamesAndPathsReadBack) {
  const UninstallScript script = ReadUninstallScript(UninstallScriptText(WrittenLines()), Places());
  // The last item first, "%%" read as "%", each with its components below the destination.
  EXPECT_EQ(script.lines[0].path, kDestination + "\\\\leading.txt");
  // The item's own leading slash comes after the joining backslash, so the path keeps two of them,
  // while the empty part between them is no component.
  EXPECT_EQ(script.lines[0].components, std::vector<std::string>{"leading.txt"});
  EXPECT_EQ(script.lines[4].path, kDestination + "\\data\\sub\\%x%");
  EXPECT_EQ(script.lines[4].components, (std::vector<std::string>{"data", "sub", "%x%"}));
  EXPECT_EQ(script.lines[5].components, (std::vector<std::string>{"data", "a b.txt"}));
  EXPECT_TRUE(script.lines[7].components.empty());  // "./": the destination itself
  EXPECT_EQ(script.lines[8].components, (std::vector<std::string>{"data", "sub"}));
  EXPECT_EQ(script.lines[10].path, kShortcut);
  EXPECT_EQ(script.lines[12].path, kDestination + "\\uninstall.bat");
}

TEST(UninstallScriptReaderTest, TheOwnFolderMayBeWrittenOtherwise) {
  const std::string text = UninstallScriptText(WrittenLines());
  // A trailing separator, forward slashes and ASCII letter case must not matter: "c:/users/"
  // matches "C:\Users\".
  for (const std::string& own :
       {kDestination + "\\",
        std::string("c:/users/J\xC3\xBCrgen/AppData/Local/Programs/SYNTH 100%")}) {
    EXPECT_NO_THROW(ReadUninstallScript(text, Places(own))) << own;
  }
  // Letter case beyond ASCII is not folded; the system may still say it is
  // the same folder (a short name, another drive letter).
  ScriptPlaces places = Places("C:\\Users\\J\xC3\x9CRGEN\\AppData\\Local\\Programs\\Synth 100%");
  EXPECT_THROW(ReadUninstallScript(text, places), ScriptRefused);
  std::vector<std::string> asked;
  // Comparing the whole list afterwards shows that the callback runs once, and that it is handed
  // the destination read from the script, not the own folder from Places.
  places.is_own_folder = [&](const std::string& path) {
    asked.push_back(path);
    return true;
  };
  EXPECT_NO_THROW(ReadUninstallScript(text, places));
  EXPECT_EQ(asked, std::vector<std::string>{kDestination});
}

// Each case changes the lines the install writes; the reader must refuse the
// script, naming the line (0: the file as a whole).
TEST(UninstallScriptReaderTest, RefusesWhatTheInstallDoesNotWrite) {
  using Lines = std::vector<std::string>;
  // Several changes differ from an accepted line in one detail only. Two backslashes after the
  // folder are accepted for "\\leading.txt", but three before "server" are refused. A line that
  // starts and ends with a quote is still refused when another pair closes in between.
  const std::string d = kDestination;
  // This line is correct on its own, so inserting it higher up tests the rule that the key has one
  // line at one place.
  const std::string key_line = "reg delete HKEY_CURRENT_USER" + kKeyPath + " /f";
  struct Case {
    const char* name;
    // A null function means that text is the complete script. Otherwise the function edits a fresh
    // copy of the written lines, and text serves only as the "no-crlf" flag.
    std::function<void(Lines&)> change;
    int line;  // the line named; -1: the text is replaced as a whole (below)
    std::string text = {};
  } cases[] = {
      {"a path outside the folder", [&](Lines& l) { l[0] = "del \"C:\\Windows\\win.ini\""; }, 1},
      {"a folder outside the folder", [&](Lines& l) { l[7] = "rd \"C:\\Windows\\Temp\\\""; }, 8},
      {"..", [&](Lines& l) { l[1] = "del \"" + d + "\\..\\Other\\x.dll\""; }, 2},
      {"a stream", [&](Lines& l) { l[1] = "del \"" + d + "\\Synth.exe:secret\""; }, 2},
      {"a device", [&](Lines& l) { l[1] = "del \"" + d + "\\nul.txt\""; }, 2},
      {"a network path inside", [&](Lines& l) { l[1] = "del \"" + d + "\\\\\\server\\x\""; }, 2},
      {"another command", [&](Lines& l) { l[2] = "copy \"" + d + "\\a\" \"" + d + "\\b\""; }, 3},
      {"rd with switches", [&](Lines& l) { l[7] = "rd /s /q \"" + d + "\\data\\\""; }, 8},
      {"del with a switch", [&](Lines& l) { l[2] = "del /q \"" + d + "\\Synth.exe\""; }, 3},
      {"& outside quotes", [&](Lines& l) { l[2] += " & calc.exe"; }, 3},
      {"& after a closing quote inside", [&](Lines& l) { l[2] = "del \"" + d + "\\a\" & \"b\""; },
       3},
      {"a single %", [&](Lines& l) { l[2] = "del \"" + d + "\\%PATH%\\x\""; }, 3},
      {"a control character", [&](Lines& l) { l[2] = "del \"" + d + "\\a\tb\""; }, 3},
      {"a key outside Uninstall",
       [&](Lines& l) {
         // Command, root and switch are those the install uses; only the path of the key differs,
         // so checking the form of the line is not enough.
         l[11] =
             "reg delete HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run /f";
       },
       12},
      {"a key of another root",
       [&](Lines& l) { l[11] = "reg delete HKEY_CLASSES_ROOT" + kKeyPath + " /f"; }, 12},
      {"a GUID in lower case",
       [&](Lines& l) {
         // The same GUID with small letters is refused, although the destination is compared
         // without regard to ASCII case.
         l[11] =
             "reg delete HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
             "Uninstall\\{0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0} /f";
       },
       12},
      {"a key below the entry",
       [&](Lines& l) { l[11] = "reg delete HKEY_CURRENT_USER" + kKeyPath + "\\x /f"; }, 12},
      {"reg without /f", [&](Lines& l) { l[11] = "reg delete HKEY_CURRENT_USER" + kKeyPath; }, 12},
      {"a second reg line", [&](Lines& l) { l.insert(l.begin() + 3, key_line); }, 4},
      {"no reg line", [&](Lines& l) { l.erase(l.begin() + 11); }, 11},
      {"a second shortcut line",
       [&](Lines& l) { l.insert(l.begin() + 11, "del \"" + kDesktop + "Other.lnk\""); }, 12},
      {"a shortcut elsewhere",
       [&](Lines& l) { l[10] = "del \"C:\\Users\\Public\\Documents\\Synth.lnk\""; }, 11},
      {"a program on the desktop", [&](Lines& l) { l[10] = "del \"" + kDesktop + "Synth.exe\""; },
       11},
      {"a file after the folder lines",
       [&](Lines& l) { l.insert(l.begin() + 9, "del \"" + d + "\\late.txt\""); }, 10},
      {"a folder after the shortcut",
       [&](Lines& l) { l.insert(l.begin() + 11, "rd \"" + d + "\\data\\\""); }, 12},
      {"the script's line naming another file",
       [&](Lines& l) { l[12] = "del \"" + d + "\\Synth.exe\""; }, 13},
      {"the last line naming another folder", [&](Lines& l) { l[13] = "rd \"C:\\Users\""; }, 14},
      {"the script's lines missing", [&](Lines& l) { l.resize(11); }, 11},
      {"a line after the last", [&](Lines& l) { l.push_back("del \"" + d + "\\x\""); }, 15},
      {"too short", [&](Lines& l) { l.erase(l.begin(), l.end() - 2); }, 0},
      {"empty", nullptr, 0, ""},
      {"LF line ends", nullptr, 1, "del \"" + d + "\\a\"\nrd \"" + d + "\"\n"},
      {"no CR LF after the last line", [&](Lines&) {}, 14, "no-crlf"},
      {"a byte-order mark", [&](Lines& l) { l[0] = "\xEF\xBB\xBF" + l[0]; }, 1},
      {"not UTF-8", [&](Lines& l) { l[3] = "del \"" + d + "\\\xFF.txt\""; }, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text;
    if (c.change) {
      Lines lines = WrittenLines();
      // The fixed indices in the changes rely on this count, so the test stops here when the item
      // list no longer yields it.
      ASSERT_EQ(lines.size(), 14u);
      c.change(lines);
      text = UninstallScriptText(lines);
      // Takes off just the last CR LF; all fourteen lines stay as written, and the last one is
      // named.
      if (c.text == "no-crlf") text.resize(text.size() - 2);
    } else {
      text = c.text;
    }
    try {
      ReadUninstallScript(text, Places());
      // Reached only when nothing was thrown. The handler takes ScriptRefused alone, so an
      // exception of an unrelated type also fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const ScriptRefused& refused) {
      EXPECT_EQ(refused.line_number(), c.line) << refused.what();
      EXPECT_FALSE(refused.reason().empty());
    }
  }
}

TEST(UninstallScriptReaderTest, RefusesADriveRootAsDestination) {
  // One file and no shortcut give four lines: the file, the key, uninstall.bat and rd "C:\". The
  // own folder below is the same root, so a mismatch cannot cause the refusal; it is the last line
  // that is named.
  const std::vector<std::string> lines = UninstallScriptLines(
      "C:\\", {{"a.txt", false}}, "", RegistryRoot::kCurrentUser, UninstallKey(kGuid));
  try {
    ReadUninstallScript(UninstallScriptText(lines), Places("C:\\"));
    ADD_FAILURE() << "accepted";
  } catch (const ScriptRefused& refused) {
    EXPECT_EQ(refused.line_number(), 4);
  }
}

}  // namespace
}  // namespace zipsetup
