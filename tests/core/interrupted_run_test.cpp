// A run stopped at any point (a crash, a kill, a power cut) leaves a journal
// in the destination, and the next run settles it: back to exactly the tree
// before the run, or, once the run had completed, forwards to exactly the
// new one. Each step of a recorded update is a place to stop.
#include "install/interrupted_run.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/test_util.h"
#include "system/file.h"
#include "system/install_journal.h"
#include "system/journal_file.h"
#include "system/os_basics.h"

namespace zipsetup {
namespace {

using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::TreeSnapshot;
using testing::WriteWholeFile;
using Tree = std::map<std::string, std::string>;

// Thrown by the step hook: the process "dies" there.
struct Crash {};

std::string Join(const std::string& folder, const std::string& relative) {
  std::string path = folder;
  for (const char c : "/" + relative) path += c == '/' ? NativeSeparator() : c;
  return path;
}

void MakeTree(const std::string& root, const Tree& tree) {
  for (const auto& [relative, content] : tree) {
    if (content == "<dir>") {
      ASSERT_TRUE(CreateDirectories(Join(root, relative)));
    } else {
      ASSERT_TRUE(CreateDirectories(Join(root, relative.substr(0, relative.rfind('/') + 1))));
      WriteWholeFile(Join(root, relative), content);
    }
  }
}

const Tree kVersion1 = {{"app.exe", "program 1"}, {"data", "<dir>"},
                        {"data/a.txt", "a 1"},    {"data/settings.ini", "the user's settings"},
                        {"gone", "<dir>"},        {"gone/x.dat", "x 1"},
                        {"old.dll", "old 1"},     {"readme.txt", "readme 1"}};

// What version 1 installed and version 2 no longer ships, as the earlier
// script lists it: files, then folders.
const std::vector<std::vector<std::string>> kDropped = {{"old.dll"}, {"gone", "x.dat"}, {"gone"}};

// One file of the update: below `folders`, named `name`, holding `content`.
struct NewFile {
  std::vector<std::string_view> folders;
  std::string_view name;
  std::string_view content;
};

const std::vector<NewFile> kVersion2 = {
    {{}, "app.exe", "program 2"},
    {{"data"}, "a.txt", "a 2"},
    {{"data", "plugins"}, "new.dll", "a new file"},
    {{}, "readme.txt", "readme 2"},
};

Tree Version2(bool clean) {
  Tree tree = {{"app.exe", "program 2"},
               {"data", "<dir>"},
               {"data/a.txt", "a 2"},
               {"data/plugins", "<dir>"},
               {"data/plugins/new.dll", "a new file"},
               {"readme.txt", "readme 2"}};
  if (!clean) tree["data/settings.ini"] = "the user's settings";
  return tree;
}

// The update as the install run takes it, one journal step after the other.
void Update(InstallJournal& journal, bool clean) {
  if (clean) journal.KeepAsideContents();
  for (const NewFile& file : kVersion2) {
    journal.MakeFolders(file.folders);
    const InstallJournal::FileTicket ticket = journal.BeginFile(file.folders, file.name);
    ASSERT_TRUE(journal.FileOf(ticket).Write(file.content.data(), file.content.size()));
    ASSERT_TRUE(journal.EndFile(ticket, true));
  }
  for (const std::vector<std::string>& path : kDropped) journal.Drop(path);
  EXPECT_TRUE(journal.Commit().empty());
}

// Runs the update and stops it at step `stop` (0: never). True when it
// stopped there.
bool RunUpdate(const std::string& dest, bool clean, int stop, int* steps = nullptr) {
  InstallJournal journal(dest, {}, JournalDurability::kFile);
  int step = 0;
  journal.SetStepHookForTesting([&] {
    if (++step == stop) throw Crash{};
  });
  try {
    Update(journal, clean);
  } catch (const Crash&) {
    return true;  // the journal object goes as the process would: nothing more is done
  }
  if (steps) *steps = step;
  return false;
}

// The tail of a journal torn by the crash: half of a record, and a whole
// record whose bytes changed.
void TearTail(const std::string& dest) {
  const std::string path = Join(dest, kJournalFileName);
  if (!FileExists(path)) return;
  std::string line =
      EncodeJournalRecord({JournalRecord::Kind::kKeptAside, {}, "data", "data.~zsTORN", {}});
  std::string flipped = line;
  flipped[12] ^= 0x01;
  File file = File::Open(path, File::Mode::kAppend);
  const std::string tail = flipped + line.substr(0, line.size() / 2);
  ASSERT_TRUE(file.Write(tail.data(), tail.size()));
}

TEST(InterruptedRunTest, AStopAtEveryStepIsSettledToExactlyOneVersion) {
  for (const bool clean : {false, true}) {
    int steps = 0;
    {
      ScratchDir scratch;
      const std::string dest = scratch.Join("App");
      MakeTree(dest, kVersion1);
      ASSERT_FALSE(RunUpdate(dest, clean, 0, &steps));
      ASSERT_EQ(TreeSnapshot(dest), Version2(clean)) << "the update itself";
    }
    ASSERT_GT(steps, 20);
    for (const bool torn : {false, true}) {
      for (int stop = 1; stop <= steps; ++stop) {
        SCOPED_TRACE("clean " + std::to_string(clean) + ", torn tail " + std::to_string(torn) +
                     ", stopped at step " + std::to_string(stop) + " of " + std::to_string(steps));
        ScratchDir scratch;
        const std::string dest = scratch.Join("App");
        MakeTree(dest, kVersion1);
        ASSERT_TRUE(RunUpdate(dest, clean, stop));
        if (torn) TearTail(dest);
        const Tree stopped = TreeSnapshot(dest);

        const InterruptedRun run = SettleInterruptedRun(dest);
        EXPECT_TRUE(run.error.empty()) << run.error;
        EXPECT_TRUE(run.settled);
        const Tree after = TreeSnapshot(dest);
        // Whichever it is, it is one version whole: nothing of ours is left.
        if (run.completed) {
          EXPECT_EQ(after, Version2(clean));
        } else {
          EXPECT_EQ(after, kVersion1);
        }
        // A stop before the journal existed leaves nothing to settle.
        EXPECT_EQ(run.found, stopped.count(kJournalFileName) == 1);
        EXPECT_FALSE(SettleInterruptedRun(dest).found) << "settled once is settled";
      }
    }
  }
}

// A journal that an earlier run left for a copy it could not delete (in use
// then): the copy and the kept-only journal, as a settled run leaves them.
void LeaveCopyBehind(const std::string& dest) {
  MakeTree(dest, {{"app.exe", "program 2"}, {"app.exe.~zsLEFTOVER", "program 1"}});
  const std::string journal =
      EncodeJournalRecord(
          {JournalRecord::Kind::kKeptAside, {}, "app.exe", "app.exe.~zsLEFTOVER", {}}) +
      EncodeJournalRecord({JournalRecord::Kind::kBegun, {}, {}, {}, {}});
  WriteWholeFile(Join(dest, kJournalFileName), journal);
}

TEST(InterruptedRunTest, ACopyLeftBehindGoesWithTheNextRunWhicheverWayItEnds) {
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "undone");
    ScratchDir scratch;
    const std::string dest = scratch.Join("App");
    LeaveCopyBehind(dest);
    const InterruptedRun earlier = SettleInterruptedRun(dest);
    EXPECT_TRUE(earlier.found);
    EXPECT_TRUE(earlier.settled);
    // Here nothing holds it: settling alone deletes it.
    EXPECT_EQ(TreeSnapshot(dest), (Tree{{"app.exe", "program 2"}}));

    LeaveCopyBehind(dest);
    {
      // A run that begins before anyone settled it takes the copy over.
      InstallJournal journal(dest, {}, JournalDurability::kFile);
      const InstallJournal::FileTicket ticket = journal.BeginFile({}, "readme.txt");
      ASSERT_TRUE(journal.FileOf(ticket).Write("r", 1));
      ASSERT_TRUE(journal.EndFile(ticket, true));
      if (commit) {
        EXPECT_TRUE(journal.Commit().empty());
      } else {
        EXPECT_TRUE(journal.Undo());
      }
      EXPECT_TRUE(journal.left().empty());
    }
    Tree want = {{"app.exe", "program 2"}};
    if (commit) want["readme.txt"] = "r";
    EXPECT_EQ(TreeSnapshot(dest), want) << "the copy gone, never given back; no journal";
  }
}

TEST(InterruptedRunTest, ARollbackStoppedAtAnyStepIsRolledBackByTheNextRun) {
  int steps = 0;
  {
    ScratchDir scratch;
    const std::string dest = scratch.Join("App");
    MakeTree(dest, kVersion1);
    RunUpdate(dest, true, 0, &steps);
  }
  // Stopped in the middle of the files, and once everything was aside.
  for (const int stop : {steps / 2, steps / 4}) {
    for (int rollback_stop = 1;; ++rollback_stop) {
      SCOPED_TRACE("update stopped at " + std::to_string(stop) + ", rollback at " +
                   std::to_string(rollback_stop));
      ScratchDir scratch;
      const std::string dest = scratch.Join("App");
      MakeTree(dest, kVersion1);
      ASSERT_TRUE(RunUpdate(dest, true, stop));
      bool stopped = false;
      {
        std::unique_ptr<InstallJournal> journal = InstallJournal::Reopen(dest);
        ASSERT_NE(journal, nullptr);
        ASSERT_FALSE(journal->committed());
        int step = 0;
        journal->SetStepHookForTesting([&] {
          if (++step == rollback_stop) throw Crash{};
        });
        try {
          EXPECT_TRUE(journal->Undo());
        } catch (const Crash&) {
          stopped = true;
        }
      }
      if (stopped) {
        const InterruptedRun run = SettleInterruptedRun(dest);
        EXPECT_TRUE(run.found);
        EXPECT_TRUE(run.settled);
        EXPECT_FALSE(run.completed);
      }
      EXPECT_EQ(TreeSnapshot(dest), kVersion1);
      if (!stopped) break;  // the rollback ran to its end: every step was a stop
    }
  }
}

TEST(InterruptedRunTest, AJournalNamesOnlyWhatIsBelowTheDestination) {
  // A journal that someone edited: a record whose check fails, or whose names
  // leave the destination, ends what is read; the records before it count.
  const std::string good =
      EncodeJournalRecord({JournalRecord::Kind::kCreatedFile, {"data"}, "a.txt", {}, {}});
  struct Case {
    const char* name;
    JournalRecord record;
  } cases[] = {
      {"parent folder", {JournalRecord::Kind::kCreatedFile, {".."}, "a.txt", {}, {}}},
      {"separator in a name", {JournalRecord::Kind::kCreatedFile, {}, "a\\..\\b", {}, {}}},
      {"kept copy outside", {JournalRecord::Kind::kKeptAside, {}, "a.txt", "..", {}}},
      {"kept copy missing", {JournalRecord::Kind::kKeptAside, {}, "a.txt", "", {}}},
      {"empty name", {JournalRecord::Kind::kCreatedFolder, {}, "", {}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<JournalRecord> read =
        DecodeJournal(good + EncodeJournalRecord(c.record) + good);
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].folder, std::vector<std::string>{"data"});
  }
  // Names from the disk may hold the journal's own separators.
  const JournalRecord odd{JournalRecord::Kind::kKeptAside, {"a\tb", "100%"}, "x\ny", "x.~zs1", {}};
  const std::vector<JournalRecord> read = DecodeJournal(EncodeJournalRecord(odd));
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0].folder, odd.folder);
  EXPECT_EQ(read[0].name, odd.name);
  EXPECT_EQ(read[0].kept_name, odd.kept_name);
}

TEST(InterruptedRunTest, TheJournalIsTheSetupsOwnAndGoesWithTheSettledRun) {
  ScratchDir scratch;
  const std::string dest = scratch.Join("App");
  MakeTree(dest, kVersion1);
  InstallJournal journal(dest, {}, JournalDurability::kFile);
  journal.KeepAsideContents();
  ASSERT_TRUE(FileExists(Join(dest, kJournalFileName)));
  // Neither a clean install nor an item of a package moves the journal.
  EXPECT_THROW(journal.BeginFile({}, kJournalFileName), FileError);
  EXPECT_THROW(journal.MakeFolders({kJournalFileName, "x"}), FileError);
  EXPECT_TRUE(journal.Undo());
  EXPECT_EQ(TreeSnapshot(dest), kVersion1);
  // One that stays because a run could not finish is found by the next.
  EXPECT_FALSE(SettleInterruptedRun(dest).found);
  EXPECT_FALSE(SettleInterruptedRun(scratch.Join("missing")).found);
}

}  // namespace
}  // namespace zipsetup
