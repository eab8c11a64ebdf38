#include "system/text.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

#include "system/path.h"

namespace zipsetup {
namespace {

const DelimiterSet kEq("=");
const DelimiterSet kSpace(" ");
constexpr char kKeys[] = "Title Version Win32 Win64 WinArm64 WebPage VSTPlugin";

TEST(FieldsTest, FieldCountAndExtractField) {
  EXPECT_EQ(FieldCount("", kEq), 0);
  EXPECT_EQ(FieldCount("=", kEq), 2);
  EXPECT_EQ(FieldCount("a=b=c", kEq), 3);

  struct Case {
    const char* text;
    int n;
    bool trim;
    const char* want;
  } cases[] = {
      {"a=b", 2, true, "b"},
      {"a=", 2, true, ""},
      {"a", 2, true, ""},
      {"=b", 1, true, ""},
      {" Title = x ", 1, true, "Title"},
      {" Title = x ", 1, false, " Title "},
      {" Title = x ", 2, true, "x"},
      {"Title = A=B", 2, true, "A"},
      {"a=b=c", 3, true, "c"},
      {"a=b=c", 4, true, ""},
      {"a=b=c", 0, true, ""},
      {"a=b=c", -1, true, "c"},
      {"a=b=c", -3, true, "a"},
      {"a=b=c", -4, true, ""},
      {"a==c", 2, true, ""},
      {"a=\t\x01 b \r", 2, true, "b"},
      {"x=", 1, true, "x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractField(c.text, c.n, kEq, c.trim), c.want)
        << "text \"" << c.text << "\" field " << c.n;
  }
}

TEST(FieldsTest, WordIndexFindsKeysWithoutCase) {
  EXPECT_EQ(WordIndex("version", kKeys, kSpace, false), 2);
  EXPECT_EQ(WordIndex("WINARM64", kKeys, kSpace, false), 5);
  EXPECT_EQ(WordIndex("VSTPlugin", kKeys, kSpace, false), 7);
  EXPECT_EQ(WordIndex("Win", kKeys, kSpace, false), 0);
  EXPECT_EQ(WordIndex("version", kKeys, kSpace, true), 0);
  EXPECT_EQ(WordIndex("Title", "", kSpace, false), 0);
  EXPECT_EQ(WordIndex("", kKeys, kSpace, false), 0);
  EXPECT_EQ(WordIndex("", "a  b", kSpace, false), 2);  // first empty field
  // The word itself is not trimmed; only the list's fields are.
  EXPECT_EQ(WordIndex(" Title", kKeys, kSpace, false), 0);
  // Folding is ASCII only: a non-ASCII byte must match exactly.
  EXPECT_EQ(WordIndex("\xC3\xA9", "\xC3\x89 \xC3\xA9", kSpace, false), 2);
}

TEST(ReplaceTest, Table) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    bool case_sensitive;
    const char* want;
  } cases[] = {
      {"C:\\Program Files (X86)\\", " (x86)", "", false, "C:\\Program Files\\"},
      {"C:\\Program Files (X86)\\", " (x86)", "", true, "C:\\Program Files (X86)\\"},
      {"a/b//c", "/", "\\", false, "a\\b\\\\c"},
      {"a/b", "/", "/", false, "a/b"},
      {"aabb", "ab", "", false, ""},
      {"abc", "", "x", false, "abc"},
      {"", "a", "b", false, ""},
      {"AxA", "a", "b", false, "bxb"},
      // A replacement holding the pattern must still finish.
      {"a-a", "a", "aa", false, "aa-aa"},
      {"A-a", "a", "[A]", false, "[A]-[A]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReplaceAllText(c.text, c.pattern, c.replacement, c.case_sensitive), c.want)
        << c.text << " / " << c.pattern << " -> " << c.replacement;
  }
  EXPECT_EQ(RemoveText("aabb", "ab", true), "");
  EXPECT_EQ(RemoveText("x (x86) y (X86)", " (x86)", false), "x y");
}

TEST(JoinTest, JoinPathAndSeparator) {
  EXPECT_EQ(JoinPath("C:", "App"), "C:\\App");
  EXPECT_EQ(JoinPath("C:\\", "App"), "C:\\App");
  EXPECT_EQ(JoinPath("C:/x/", "App"), "C:/x/App");
  EXPECT_EQ(JoinPath("", "App"), "\\App");
  EXPECT_EQ(JoinPath("C:\\x", "\\App"), "C:\\x\\\\App");
  EXPECT_EQ(JoinPath("C:\\x", ""), "C:\\x\\");
  EXPECT_EQ(JoinWithSeparator("name.", "ext", '.'), "name.ext");
  EXPECT_EQ(JoinWithSeparator("name", ".ext", '.'), "name.ext");
  EXPECT_EQ(JoinWithSeparator("name", "ext", '.'), "name.ext");
  EXPECT_EQ(JoinWithSeparator("name.", ".ext", '.'), "name..ext");
  EXPECT_EQ(JoinWithSeparator("", "ext", '.'), "ext");
  EXPECT_EQ(PathFolder("C:\\a\\b.exe"), "C:\\a\\");
  EXPECT_EQ(PathFolder("C:b.exe"), "C:");
  EXPECT_EQ(PathFolder("b.exe"), "");
}

TEST(TempFileNameTest, ShapeAndAlphabet) {
  std::set<std::string> names;
  for (int i = 0; i < 2000; ++i) {
    const std::string path = TempFileName("$$$", "C:\\T", "pre", "suf", 8);
    ASSERT_EQ(path.size(), std::string("C:\\T\\pre12345678suf.$$$").size()) << path;
    ASSERT_EQ(path.substr(0, 8), "C:\\T\\pre");
    ASSERT_EQ(path.substr(16), "suf.$$$");
    for (char c : path.substr(8, 8)) {
      const bool ok = (c >= 'A' && c <= 'Y') || (c >= 'a' && c <= 'y') || (c >= '0' && c <= '8');
      ASSERT_TRUE(ok) << "bad character in " << path;
    }
    names.insert(path);
  }
  EXPECT_GT(names.size(), 1990u) << "names repeat far too often";
  EXPECT_EQ(TempFileName("", "C:\\T\\", "", "", 0), "C:\\T\\");
  EXPECT_EQ(TempFileName("txt", "C:\\T\\", "a", "", 0), "C:\\T\\a.txt");
}

TEST(FormatSizeTest, Table) {
  struct Case {
    int64_t size;
    const char* want;
  } cases[] = {
      {0, "-"},
      {-5, "-"},
      {1, "1 b"},
      {1023, "1023 b"},
      {1024, "1.0 kb"},
      {1536, "1.5 kb"},
      {1048575, "1024.0 kb"},
      {1048576, "1.0 mb"},
      {1048676, "1.0 mb"},
      {int64_t{25} << 19, "12.5 mb"},
      {int64_t{5} << 30, "5.0 gb"},
      {2000000000 + 1048576, "1.9 gb"},
      {int64_t{3} << 40, "3.0 tb"},
      {int64_t{7} << 50, "7.0 pb"},
      {INT64_MAX, "8192.0 pb"},
  };
  for (const Case& c : cases) EXPECT_EQ(FormatSize(1, c.size), c.want) << c.size;
  EXPECT_EQ(FormatSize(2, 1536), "1.50 kb");
  EXPECT_EQ(FormatSize(0, 1536 * 1024), "2 mb");
}

TEST(PauseTest, WaitsAndLetsEventsRun) {
  using Clock = std::chrono::steady_clock;
  int calls = 0;
  int64_t first_wait = -1;
  const auto start = Clock::now();
  Pause(9, [&](int64_t remaining_ms) {
    if (first_wait < 0) first_wait = remaining_ms;
    ++calls;
  });
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(9));
  EXPECT_GE(calls, 1);
  EXPECT_GE(first_wait, 1);
  EXPECT_LE(first_wait, 10);

  const auto start2 = Clock::now();
  Pause(9, nullptr);
  EXPECT_GE(Clock::now() - start2, std::chrono::milliseconds(9));
}

}  // namespace
}  // namespace zipsetup
