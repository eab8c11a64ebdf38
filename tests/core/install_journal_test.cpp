// The install journal: extraction never writes through a link, and an
// abandoned run is undone to exactly the state before it.
#include "system/install_journal.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/archive_reader.h"
#include "system/file.h"
#include "system/folder.h"
#include "system/os_basics.h"

namespace zipsetup {
namespace {

namespace fs = std::filesystem;
using testing::FileEntry;
using testing::FolderEntry;
using testing::MakePackage;
using testing::MakeTestLink;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::TreeSnapshot;
using testing::WriteWholeFile;

fs::path P(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

std::string Join(const std::string& folder, const std::string& relative) {
  std::string path = folder;
  for (const char c : "/" + relative) path += c == '/' ? NativeSeparator() : c;
  return path;
}

// A package file and a reader on it.
struct Package {
  ScratchDir dir;
  ArchiveReader reader;
  explicit Package(std::vector<PackageEntry> entries) {
    WriteWholeFile(dir.Join("Setup.dat"), MakePackage(std::move(entries)));
    reader.SetPassword(testing::kTestPassword);
    reader.SetFileName(dir.Join("Setup.dat"));
  }
  std::vector<std::string> FailedNames() const {
    std::vector<std::string> names;
    for (const FailedItem& f : reader.FailedItems()) names.push_back(f.stored_name);
    return names;
  }
};

std::vector<PackageEntry> NewVersion() {
  return {FileEntry("app.exe", "new program"), FolderEntry("data/"),
          FileEntry("data/a.txt", "new a"), FileEntry("data/new.txt", "new file"),
          FileEntry("readme.txt", "new readme")};
}

TEST(InstallJournalTest, NothingOutsideTheDestinationChangesThroughALink) {
  struct Case {
    const char* name;
    const char* link;    // below the destination
    const char* target;  // below `outside`
    bool folder;
    const char* failed;  // the item that must fail, or null
  } cases[] = {
      {"folder link in the middle", "data", "", true, "data/a.txt"},
      {"file link at the name", "readme.txt", "victim.txt", false, nullptr},
      {"folder link at the name", "app.exe", "", true, nullptr},
      {"dangling link at the name", "readme.txt", "missing.txt", false, nullptr},
  };
  int tested = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Package package({FileEntry("app.exe", "new program"), FileEntry("data/a.txt", "new a"),
                     FileEntry("readme.txt", "new readme")});
    ScratchDir scratch;
    const std::string outside = scratch.Join("outside");
    const std::string dest = scratch.Join("dest");
    ASSERT_TRUE(CreateDirectories(outside));
    ASSERT_TRUE(CreateDirectories(dest));
    WriteWholeFile(Join(outside, "victim.txt"), "precious");
    WriteWholeFile(Join(outside, "a.txt"), "precious too");
    if (!MakeTestLink(Join(outside, c.target), Join(dest, c.link), c.folder)) continue;
    ++tested;
    const auto before = TreeSnapshot(outside);

    package.reader.SetBaseDirectory(dest);
    package.reader.UnpackMatching("*.*", "");

    EXPECT_EQ(TreeSnapshot(outside), before);
    if (c.failed) {
      ASSERT_EQ(package.FailedNames(), std::vector<std::string>{c.failed});
      EXPECT_EQ(package.reader.FailedItems()[0].reason, ItemFailure::kUnsafePath);
    } else {
      EXPECT_TRUE(package.FailedNames().empty());
      // The link is gone as a link and a fresh file stands at its name.
      EXPECT_FALSE(fs::is_symlink(fs::symlink_status(P(Join(dest, c.link)))));
      EXPECT_EQ(ReadWholeFile(Join(dest, c.link)), c.folder ? "new program" : "new readme");
    }
  }
  if (tested == 0) GTEST_SKIP() << "this system makes no symbolic links";
}

TEST(InstallJournalTest, UndoGivesBackExactlyTheStateBeforeTheRun) {
  struct Case {
    const char* name;
    bool existed;                              // the destination was there before the run
    std::map<std::string, std::string> files;  // what it held
  } cases[] = {
      {"fresh folder", false, {}},
      {"folder with foreign files", true, {{"notes.txt", "mine"}, {"sub/keep.bin", "keep"}}},
      {"update over an older version",
       true,
       {{"app.exe", "old program"},
        {"data/a.txt", "old a"},
        {"data/settings.ini", "user settings"},
        {"readme.txt", "old readme"}}},
  };
  for (const bool clean : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (clean ? ", clean install" : ""));
      Package package(NewVersion());
      ScratchDir scratch;
      const std::string parent = scratch.Join("parent");
      const std::string dest = Join(parent, "App");
      if (c.existed) {
        ASSERT_TRUE(CreateDirectories(dest));
      }
      for (const auto& [relative, content] : c.files) {
        CreateDirectories(Join(dest, relative.substr(0, relative.rfind('/') + 1)));
        WriteWholeFile(Join(dest, relative), content);
      }
      const auto before = TreeSnapshot(scratch.path());

      std::vector<std::string> created;
      ASSERT_TRUE(CreateDirectories(dest, &created));
      EXPECT_EQ(created.size(), c.existed ? 0u : 2u);
      InstallJournal journal(dest, created);
      if (clean) {
        ASSERT_TRUE(journal.KeepAsideContents());
      }
      package.reader.UnpackMatching("*.*", "", journal);
      ASSERT_TRUE(package.FailedNames().empty());
      EXPECT_EQ(ReadWholeFile(Join(dest, "app.exe")), "new program");

      EXPECT_TRUE(journal.Undo());
      EXPECT_EQ(TreeSnapshot(scratch.path()), before);
    }
  }
}

TEST(InstallJournalTest, AnUndoDuringExtractionClosesTheFileAndFinishesOnceTheReaderStops) {
  // 1: no lane thread, the calling thread writes; 0: one thread per processor.
  for (const unsigned threads : {0u, 1u}) {
    SCOPED_TRACE("threads " + std::to_string(threads));
    Package package({FileEntry("a.txt", "first"),
                     FileEntry("big.bin", testing::NoiseBytes(3 * 1024 * 1024)),
                     FileEntry("c.txt", "never")});
    package.reader.SetThreadCount(threads);
    ScratchDir scratch;
    const std::string dest = scratch.Join("App");
    ASSERT_TRUE(CreateDirectories(dest));
    WriteWholeFile(Join(dest, "big.bin"), "the old big file");
    const auto before = TreeSnapshot(scratch.path());

    InstallJournal journal(dest);
    bool undone_inside = false;
    bool leave = false;
    package.reader.SetOnArchiveItemProgress([&](const ArchiveItem& item, int, bool& abort) {
      if (item.StoredName() == "big.bin" && !leave) {
        // The user confirms leaving while the file is being written: what is
        // written stops, then the run is undone from inside the handler.
        leave = true;
        package.reader.StopWriting();
        undone_inside = journal.Undo();
      }
      abort = leave;
    });
    package.reader.SetOnArchiveProgress([&](int, bool& abort) { abort = leave; });
    EXPECT_THROW(package.reader.UnpackMatching("*.*", "", journal), ArchiveError);
    journal.Undo();
    EXPECT_EQ(TreeSnapshot(scratch.path()), before) << (undone_inside ? "" : "second pass needed");
  }
}

TEST(InstallJournalTest, CommitKeepsTheNewFilesAndDeletesTheKeptCopies) {
  Package package(NewVersion());
  ScratchDir scratch;
  const std::string dest = scratch.Join("App");
  CreateDirectories(Join(dest, "data"));
  WriteWholeFile(Join(dest, "app.exe"), "old program");
  WriteWholeFile(Join(dest, "data/settings.ini"), "user settings");
  {
    // A read-only old file is replaced as well.
    File f = File::Open(Join(dest, "readme.txt"), File::Mode::kCreateOrTruncate);
    ASSERT_TRUE(f.Write("old", 3));
    ASSERT_TRUE(f.SetDosAttributes(1));
  }
  InstallJournal journal(dest);
  package.reader.UnpackMatching("*.*", "", journal);
  EXPECT_TRUE(package.FailedNames().empty());
  EXPECT_TRUE(journal.Commit().empty());
  const std::map<std::string, std::string> want = {{"app.exe", "new program"},
                                                   {"data", "<dir>"},
                                                   {"data/a.txt", "new a"},
                                                   {"data/new.txt", "new file"},
                                                   {"data/settings.ini", "user settings"},
                                                   {"readme.txt", "new readme"}};
  EXPECT_EQ(TreeSnapshot(dest), want);
  EXPECT_TRUE(journal.Undo()) << "after a commit there is nothing left to undo";
  EXPECT_EQ(TreeSnapshot(dest), want);
}

TEST(InstallJournalTest, UndoLeavesAFileThatIsNoLongerTheOneWeMade) {
  ScratchDir scratch;
  const std::string dest = scratch.Join("App");
  CreateDirectories(dest);
  InstallJournal journal(dest);
  const InstallJournal::FileTicket ticket = journal.BeginFile({}, "a.txt");
  ASSERT_TRUE(journal.FileOf(ticket).Write("ours", 4));
  ASSERT_TRUE(journal.EndFile(ticket, true));
  // Someone moves it away and puts another file in its place before the run
  // is undone.
  std::error_code ec;
  fs::rename(P(Join(dest, "a.txt")), P(Join(dest, "moved.txt")), ec);
  ASSERT_FALSE(ec);
  WriteWholeFile(Join(dest, "a.txt"), "theirs");
  journal.Undo();
  EXPECT_EQ(ReadWholeFile(Join(dest, "a.txt")), "theirs");
}

TEST(InstallJournalTest, LongPathsBelowTheDestination) {
  ScratchDir scratch;
  const std::string dest = scratch.Join("App");
  const std::string deep = std::string(120, 'd') + "/" + std::string(120, 'e');
  const std::string name = deep + "/" + std::string(100, 'f') + ".txt";
  ASSERT_GT(Join(dest, name).size(), 300u);
  Package package({FileEntry(name, "deep")});
  std::vector<std::string> created;
  ASSERT_TRUE(CreateDirectories(dest, &created));
  InstallJournal journal(dest, created);
  package.reader.UnpackMatching("*.*", "", journal);
  EXPECT_TRUE(package.FailedNames().empty());
  EXPECT_EQ(ReadWholeFile(Join(dest, name)), "deep");
  EXPECT_TRUE(journal.Undo());
  EXPECT_FALSE(DirectoryExists(dest));
}

TEST(FolderTest, RemovalNeverEntersALinkAndTakesReadOnlyFiles) {
  ScratchDir scratch;
  const std::string root = scratch.Join("root");
  const std::string outside = scratch.Join("outside");
  CreateDirectories(Join(root, "a/b"));
  CreateDirectories(outside);
  WriteWholeFile(Join(outside, "keep.txt"), "keep");
  WriteWholeFile(Join(root, "a/b/c.txt"), "c");
  {
    File f = File::Open(Join(root, "a/ro.txt"), File::Mode::kCreateOrTruncate);
    ASSERT_TRUE(f.SetDosAttributes(1));
  }
  const bool linked = MakeTestLink(outside, Join(root, "a/link"), true);
  EXPECT_EQ(DeleteFolderContents(root), Removal::kRemoved);
  EXPECT_TRUE(TreeSnapshot(root).empty());
  EXPECT_EQ(ReadWholeFile(Join(outside, "keep.txt")), "keep") << (linked ? "through a link" : "");
}

}  // namespace
}  // namespace zipsetup
