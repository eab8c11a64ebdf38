/*
 * Checks how manifest text becomes a Manifest and when a package's manifest is refused. Most tests
 * are tables of texts that go straight through ParseManifest, whose fields are then compared one
 * by one; EncodingProblem is asked separately, about raw bytes. The last test goes the whole way:
 * it writes a package into a scratch folder, opens it with an ArchiveReader and lets ReadManifest
 * find and read the entry. Refusals show up there as an ArchiveError, while the parsing tables
 * expect a result for every row.
 */
#include "package/manifest.h"

#include <gtest/gtest.h>

#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/archive_reader.h"

namespace zipsetup {
namespace {

using testing::FileEntry;
using testing::kTestPassword;

TEST(ManifestTest, ParseCases) {
  struct Case {
    const char* name;
    // A std::string and not a pointer, so that a row can hold a zero byte: "Title=A\0Version=9" is
    // passed with its length of 17, and the version behind the zero must not be read.
    std::string text;
    // Optional, to tell a missing line from an empty one: the bare "Title" row expects "", the
    // empty text expects nothing.
    std::optional<std::string> title;
    std::optional<std::string> version;
    // Plain strings: for the program paths a missing line and an empty value look the same.
    std::string exe32, exe64, arm64;
    // WebPage lines add up in their order, empty values included, where a second Title line
    // replaces the first.
    std::vector<std::string> pages;
    bool vst;
  } cases[] = {
      {"example",
       "Title=Example "
       "Synth\r\nVersion=2.0\r\nWin32=x86\\synth.exe\r\nWin64=x64\\synth.exe\r\nWebPage=https://"
       "e.example/\r\nVSTPlugin=1\r\n",
       "Example Synth",
       "2.0",
       "x86\\synth.exe",
       "x64\\synth.exe",
       "",
       {"https://e.example/"},
       true},
      {"lower-case key, blanks", " title = My App \n", "My App", {}, "", "", "", {}, false},
      {"value cut before the second =",
       "WebPage=https://x.example/?a=1&b=2",
       {},
       {},
       "",
       "",
       "",
       {"https://x.example/?a"},
       false},
      {"bare Title", "Title", "", {}, "", "", "", {}, false},
      {"two Title lines", "Title=One\nTitle=Two", "Two", {}, "", "", "", {}, false},
      {"VSTPlugin=0", "VSTPlugin=0", {}, {}, "", "", "", {}, true},
      {"VSTPlugin=no", "VSTPlugin=no", {}, {}, "", "", "", {}, true},
      {"bare VSTPlugin", "VSTPlugin", {}, {}, "", "", "", {}, true},
      {"byte-order mark", "\xEF\xBB\xBFTitle=X\r\nVersion=3", "X", "3", "", "", "", {}, false},
      {"byte-order mark before Version",
       "\xEF\xBB\xBFVersion=3\nTitle=X",
       "X",
       "3",
       "",
       "",
       "",
       {},
       false},
      {"byte-order mark only", "\xEF\xBB\xBF", {}, {}, "", "", "", {}, false},
      {"byte-order mark inside a line",
       "Title=\xEF\xBB\xBFX",
       "\xEF\xBB\xBFX",
       {},
       "",
       "",
       "",
       {},
       false},
      {"empty", "", {}, {}, "", "", "", {}, false},
      {"CR only lines",
       "Title=A\rWin32=a.exe\rWinArm64=arm.exe",
       "A",
       {},
       "a.exe",
       "",
       "arm.exe",
       {},
       false},
      {"zero byte ends the text",
       std::string("Title=A\0Version=9", 17),
       "A",
       {},
       "",
       "",
       "",
       {},
       false},
      {"empty web pages accumulate",
       "WebPage=\nWebPage=b\n# comment\nwebpage = c",
       {},
       {},
       "",
       "",
       "",
       {"", "b", "c"},
       false},
      {"misspelt key and tabs", "Titel=X\n\tVersion\t=\t4\t", {}, "4", "", "", "", {}, false},
      {"consecutive =", "Win64==x.exe", {}, {}, "", "", "", {}, false},
  };
  // The checks are EXPECT and not ASSERT, so a row that fails does not hide the rows after it; the
  // trace names the row.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Manifest m = ParseManifest(c.text);
    EXPECT_EQ(m.title, c.title);
    EXPECT_EQ(m.version, c.version);
    EXPECT_EQ(m.exe32, c.exe32);
    EXPECT_EQ(m.exe64, c.exe64);
    EXPECT_EQ(m.exe_arm64, c.arm64);
    EXPECT_EQ(m.web_pages, c.pages);
    EXPECT_EQ(m.vst_plugin, c.vst);
  }
}

// The publisher's lines: keys without ASCII case, values trimmed and cut at a
// second "=" like every other, the last line of a key winning, and a line
// that is there but empty told apart from no line.
TEST(ManifestTest, PublisherLines) {
  struct Case {
    const char* name;
    std::string text;
    // In a row {} stands for no line and "" for a line without a value:
    // "Publisher=\nSupportContact" gives an empty publisher and contact but no address. Blanks are
    // trimmed around a key, not inside it, so "Publisher URL" is not PublisherURL.
    std::optional<std::string> publisher, url, contact;
  } cases[] = {
      {"all three",
       "Title=A\r\nPublisher=Example Audio GmbH\r\nPublisherURL=https://audio.example/\r\n"
       "SupportContact=help@audio.example\r\n",
       "Example Audio GmbH", "https://audio.example/", "help@audio.example"},
      {"keys in other cases, blanks",
       " publisher = J\xC3\xBCrgen \nPUBLISHERURL=x\nsupportcontact=y", "J\xC3\xBCrgen", "x", "y"},
      {"none", "Title=A\nVersion=1", {}, {}, {}},
      {"empty and bare lines", "Publisher=\nSupportContact", "", {}, ""},
      {"last line wins", "Publisher=One\nPublisher=Two", "Two", {}, {}},
      {"address cut at its second =",
       "PublisherURL=https://x.example/?a=1",
       {},
       "https://x.example/?a",
       {}},
      {"near misses are other keys", "Publishers=X\nPublisher URL=Y\nSupport=Z", {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Manifest m = ParseManifest(c.text);
    EXPECT_EQ(m.publisher, c.publisher);
    EXPECT_EQ(m.publisher_url, c.url);
    EXPECT_EQ(m.support_contact, c.contact);
  }
}

TEST(ManifestTest, UnknownKeysAreKeptInOrderBlankLinesAndCommentsAreNot) {
  // "Titel" must come out without the byte-order mark before it, and "Homepage" without its
  // blanks. "win32" is a known key in another case, and "=v" has no key to report, so neither is
  // in the list.
  const Manifest m = ParseManifest(
      "\xEF\xBB\xBFTitel=X\n\n# note\n; note\nTitle=A\n Homepage = x\nwin32=a.exe\n=v\n");
  EXPECT_EQ(m.unknown_keys, (std::vector<std::string>{"Titel", "Homepage"}));
  EXPECT_EQ(m.title, "A");
}

TEST(ManifestTest, Utf16IsAnEncodingProblemUtf8IsNot) {
  struct Case {
    const char* name;
    // The rows with zero bytes give their length, as a literal alone would end at its first zero.
    // Two zero bytes are no problem, while a zero next to a letter is taken for UTF-16 even
    // without a mark.
    std::string bytes;
    bool problem;
  } cases[] = {
      {"UTF-16 LE with mark", std::string("\xFF\xFET\0i\0", 6), true},
      {"UTF-16 BE with mark", std::string("\xFE\xFF\0T\0i", 6), true},
      {"UTF-16 LE without mark", std::string("T\0i\0", 4), true},
      {"UTF-16 BE without mark", std::string("\0T\0i", 4), true},
      {"UTF-8 with mark", "\xEF\xBB\xBFTitle=A", false},
      {"ASCII", "Title=A", false},
      {"one byte", "T", false},
      {"empty", "", false},
      {"zero bytes only", std::string("\0\0", 2), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<std::string> problem = EncodingProblem(c.bytes);
    EXPECT_EQ(problem.has_value(), c.problem);
    if (problem) {
      // The text has to name the encoding that is wanted, not just say that something is wrong.
      EXPECT_NE(problem->find("UTF-8"), std::string::npos) << *problem;
    }
  }
}

TEST(ManifestTest, OnlyTheFirst16369BytesAreRead) {
  // The limit falls inside the title. "Version=1\n" takes 10 bytes, and the blanks stop 12 short
  // of the limit; the line break, "Title=" and "ABCDE" fill those 12, leaving "FGHIJ" outside.
  std::string text =
      "Version=1\n" + std::string(kManifestReadLimit - 10 - 12, ' ') + "\nTitle=ABCDEFGHIJ";
  // The text is five bytes longer than the limit; were it not longer, the test would prove nothing
  // about cutting.
  ASSERT_GT(text.size(), kManifestReadLimit);
  const Manifest m = ParseManifest(text);
  EXPECT_EQ(m.title, "ABCDE");  // the line is applied as cut
  EXPECT_EQ(m.version, "1");
}

struct PackageCase {
  const char* name;
  // A row with a manifest lists it first: the count of progress events below looks at entries[0].
  std::vector<PackageEntry> entries;
  const char* password;
  std::optional<std::string> title;  // nothing: no manifest
  // True when ReadManifest, or opening the package, has to end in an ArchiveError.
  bool throws;
};

TEST(ManifestTest, ReadFromPackages) {
  // Longer than the read limit tested above, with the title line in front: such a manifest is cut
  // and still accepted, not refused.
  std::string big(20000, 'x');
  big.replace(0, 12, "Title=Big\r\n");
  // An Info.txt in a subfolder is not the manifest, so that row expects no manifest and no error.
  // An empty manifest and titles such as ".." or "nul" are errors instead.
  PackageCase cases[] = {
      {"Info.txt", {FileEntry("Info.txt", "Title=App")}, kTestPassword, "App", false},
      {"INFO.TXT at the root",
       {FileEntry("INFO.TXT", "Title=Upper")},
       kTestPassword,
       "Upper",
       false},
      {"only docs/Info.txt",
       {FileEntry("docs/Info.txt", "Title=No")},
       kTestPassword,
       std::nullopt,
       false},
      {"empty manifest", {FileEntry("Info.txt", "")}, kTestPassword, std::nullopt, true},
      {"title of dots", {FileEntry("Info.txt", "Title=..")}, kTestPassword, std::nullopt, true},
      {"device title", {FileEntry("Info.txt", "Title=nul")}, kTestPassword, std::nullopt, true},
      {"20000 bytes", {FileEntry("Info.txt", big)}, kTestPassword, "Big", false},
      {"wrong password", {FileEntry("Info.txt", "Title=App")}, "wrong", std::nullopt, true},
  };
  for (const PackageCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ScratchDir dir;
    testing::WriteWholeFile(dir.Join("Setup.dat"), testing::MakePackage(c.entries));
    ArchiveReader reader;
    reader.SetPassword(c.password);
    reader.SetFileName(dir.Join("Setup.dat"));
    int item_events = 0;
    reader.SetOnArchiveItemProgress([&](const ArchiveItem&, int, bool&) { ++item_events; });
    try {
      const std::optional<Manifest> m = ReadManifest(reader);
      // Reached when nothing was thrown, so a row that expected a refusal fails here.
      EXPECT_FALSE(c.throws);
      const bool has_manifest = reader.IndexOfItem("Info.txt").has_value();
      EXPECT_EQ(m.has_value(), has_manifest);
      if (m) {
        EXPECT_EQ(m->title, c.title);
      }
      // Reading a manifest with content reports one progress event, even when it is cut at the
      // limit; a package without one reports none.
      EXPECT_EQ(item_events, has_manifest && !c.entries[0].data.empty() ? 1 : 0);
    } catch (const ArchiveError& e) {
      EXPECT_TRUE(c.throws) << e.what();
      // The wrong password is expected to give the same kind of error as a bad manifest.
      EXPECT_EQ(e.kind(), ArchiveError::Kind::kBadFormat);
    }
  }
}

}  // namespace
}  // namespace zipsetup
