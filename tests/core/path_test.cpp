/*
 * Checks the rules that decide which names from a package may become files on disk, and the
 * helpers that split paths. The first table judges single components, the second whole stored
 * names, which are split at both kinds of slash and whose parts must pass the component rules.
 * Each refusal is checked together with the function that explains it, so the verdict and the
 * reason cannot drift apart. The last test is about splitting and makes no judgement on names.
 */
#include "system/path.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zipsetup {
namespace {

// Windows drops dots and blanks at a name's end, so "uninstall.exe." would land on uninstall.exe.
// Device names count without case and with an extension behind them: "aux.tar.gz" and "NUL .txt"
// are refused, yet "COM10" and "nul-x.txt" are ordinary names. The bytes C2 B9, C2 B2 and C2 B3
// are the superscript digits 1 to 3, which Windows also takes as port numbers.
TEST(PathRuleTest, ComponentTable) {
  struct Case {
    const char* name;
    bool safe;
  } cases[] = {
      {"App.exe", true},
      {"ok..txt", true},
      {"a b", true},
      {" lead", true},
      {"console.txt", true},
      {"NULL", true},
      {"COM10", true},
      {"LPT", true},
      {"nul-x.txt", true},
      {"Jürgen", true},
      {"%PATH%", true},
      {"", false},
      {".", false},
      {"..", false},
      {"...", false},
      {". .", false},
      {"name.", false},
      {"name ", false},
      {"uninstall.exe.", false},
      {"Info.txt ", false},
      {"a:b", false},
      {"a\"b", false},
      {"a<b", false},
      {"a>b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"a/b", false},
      {"a\\b", false},
      {"a\tb", false},
      {"a\x7f", false},
      {"NUL", false},
      {"nul.txt", false},
      {"Con", false},
      {"aux.tar.gz", false},
      {"PRN", false},
      {"com1", false},
      {"COM9.dll", false},
      {"LPT1", false},
      {"lpt0.txt", false},
      {"COM\xC2\xB9", false},
      {"lpt\xC2\xB2.txt", false},
      {"COM\xC2\xB3", false},
      {"CONIN$", false},
      {"conout$.log", false},
      {"NUL .txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsSafeComponent(c.name), c.safe);
    // There is a reason exactly when the name is refused.
    EXPECT_EQ(UnsafeComponentReason(c.name).has_value(), !c.safe);
  }
}

// One leading slash is dropped, but two are refused: "/lead.txt" passes and "//x" does not. Inside
// a name, empty parts and "." vanish, so "./a/./b" becomes a and b. ".." is refused even where it
// would stay below the base, as in "a/..".
TEST(PathRuleTest, StoredNamesBelowABase) {
  struct Case {
    const char* name;
    bool folder;
    const char* components;  // joined by "|"; null when the name is refused
  } cases[] = {
      {"App.exe", false, "App.exe"},
      {"data/", true, "data"},
      {"/lead.txt", false, "lead.txt"},
      {"\\lead.txt", false, "lead.txt"},
      {"./a/./b", false, "a|b"},
      {"a//b.txt", false, "a|b.txt"},
      {"a\\b/c", false, "a|b|c"},
      {"a..b/c", false, "a..b|c"},
      {"./", true, ""},
      {"..", true, nullptr},
      {"../x", false, nullptr},
      {"a/..", true, nullptr},
      {"a\\..\\x", false, nullptr},
      {"a/.../x", false, nullptr},
      {"a/. ./x", false, nullptr},
      {"a/ .. /x", false, nullptr},
      {"C:x", false, nullptr},
      {"C:/x.dll", false, nullptr},
      {"file.txt:stream", false, nullptr},
      {"//x", false, nullptr},
      {"\\/x", false, nullptr},
      {"a\"b", false, nullptr},
      {"a\tb", false, nullptr},
      {"bin/nul.txt", false, nullptr},
      {"NUL", false, nullptr},
      {"CON/readme.txt", false, nullptr},
      {"dir./x", false, nullptr},
      {"uninstall.exe.", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = SafeRelativeComponents(c.name);
    const std::optional<std::string> reason = UnsafeItemNameReason(c.name);
    // Null means refused; an empty string means accepted with no components, as for "./", which is
    // the base itself.
    if (!c.components) {
      EXPECT_FALSE(parts);
      ASSERT_TRUE(reason);
      EXPECT_FALSE(reason->empty());
      EXPECT_FALSE(IsInstallableItemName(c.name, c.folder));
      continue;
    }
    // The reason is read only if the assertion fails, when there should be one.
    ASSERT_TRUE(parts) << *reason;
    EXPECT_FALSE(reason);
    std::string joined;
    for (const auto part : *parts) joined += (joined.empty() ? "" : "|") + std::string(part);
    EXPECT_EQ(joined, c.components);
    EXPECT_TRUE(IsInstallableItemName(c.name, c.folder));
  }
  // A file needs a name; a folder entry may name the base itself.
  EXPECT_FALSE(IsInstallableItemName("", false));
  // A lone slash leaves no components, like "./".
  EXPECT_FALSE(IsInstallableItemName("/", false));
  EXPECT_TRUE(IsInstallableItemName("/", true));
}

// A root keeps its separator and is its own parent, so a walk upwards has to stop when the path no
// longer changes. A separator at the end is ignored: "C:\App\" and "C:\App" give the same two
// answers. "C:App" has "C:" as its parent, without a separator.
TEST(PathTest, ParentFolderAndLastComponent) {
  struct Case {
    const char* path;
    const char* parent;
    const char* last;
  } cases[] = {
      {"C:\\Program Files\\App", "C:\\Program Files", "App"},
      {"C:\\App", "C:\\", "App"},
      {"C:\\", "C:\\", "C:"},
      {"C:\\App\\", "C:\\", "App"},
      {"C:App", "C:", "C:App"},
      {"\\\\server\\share\\App", "\\\\server\\share", "App"},
      {"\\App", "\\", "App"},
      {"App", "", "App"},
      {"/home/ann/App/", "/home/ann", "App"},
      {"/a", "/", "a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(ParentFolder(c.path), c.parent);
    EXPECT_EQ(LastComponent(c.path), c.last);
  }
  // Unlike ParentFolder, PathFolder keeps the last separator, so a file name can be appended as it
  // is. Slashes before it are not changed.
  EXPECT_EQ(PathFolder("C:\\Program Files\\App\\app.exe"), "C:\\Program Files\\App\\");
  EXPECT_EQ(PathFolder("bin/tools\\x.exe"), "bin/tools\\");
  EXPECT_EQ(PathFolder("C:\\"), "C:\\");
}

}  // namespace
}  // namespace zipsetup
