// Copies of replaced files that are still in use when a run ends (a running
// program's old executable), on the system's own sharing rules (run under
// Wine here): the journal keeps them, the next run takes them over and
// deletes them whichever way it ends, and they never keep it out.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/test_util.h"
#include "install/interrupted_run.h"
#include "system/file.h"
#include "system/folder.h"
#include "system/install_journal.h"
#include "system/journal_file.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup {
namespace {

using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::TreeSnapshot;
using testing::WriteWholeFile;

// The copy the journal kept of `name` in `folder`; empty while there is none.
std::string KeptCopyOf(const std::string& folder, const std::string& name) {
  for (const std::string& entry : Folder::Open(folder).List()) {
    if (entry.starts_with(name + ".~zs")) return entry;
  }
  return {};
}

void Replace(InstallJournal& journal, const char* name, const std::string& content) {
  const InstallJournal::FileTicket ticket = journal.BeginFile({}, name);
  ASSERT_TRUE(journal.FileOf(ticket).Write(content.data(), content.size()));
  ASSERT_TRUE(journal.EndFile(ticket, true));
}

class JournalInUseTest : public ::testing::Test {
 protected:
  // Replaces app.exe, holding its kept copy from the moment it is made, as a
  // running program holds its image: without delete sharing.
  std::vector<std::string> UpdateHoldingTheOldCopy() {
    InstallJournal journal(dest_, {}, JournalDurability::kFile);
    journal.SetStepHookForTesting([this] {
      if (held_) return;
      const std::string kept = KeptCopyOf(dest_, "app.exe");
      if (kept.empty()) return;
      copy_ = dest_ + "\\" + kept;
      held_ =
          win32::UniqueFileHandle(CreateFileW(win32::Widen(copy_).c_str(), GENERIC_READ,
                                              FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    });
    Replace(journal, "app.exe", "program 2");
    return journal.Commit();
  }

  void SetUp() override {
    dest_ = scratch_.Join("App");
    ASSERT_TRUE(CreateDirectories(dest_));
    WriteWholeFile(dest_ + "\\app.exe", "program 1");
    WriteWholeFile(dest_ + "\\settings.ini", "mine");
  }

  ScratchDir scratch_;
  std::string dest_;
  std::string copy_;
  win32::UniqueFileHandle held_;
};

TEST_F(JournalInUseTest, ACopyInUseStaysInTheJournalAndGoesWithALaterRun) {
  const std::vector<std::string> left = UpdateHoldingTheOldCopy();
  ASSERT_TRUE(held_);
  ASSERT_EQ(left, std::vector<std::string>{copy_});
  EXPECT_TRUE(FileExists(dest_ + "\\" + kJournalFileName)) << "kept for the copy";

  // Settling it while the copy is held: a new run may begin all the same.
  const InterruptedRun earlier = SettleInterruptedRun(dest_);
  EXPECT_TRUE(earlier.found);
  EXPECT_TRUE(earlier.settled);
  EXPECT_EQ(earlier.left, std::vector<std::string>{copy_});
  EXPECT_NE(InterruptedRunText(earlier).find(copy_), std::string::npos);

  // The next run takes the copy over; undone, it gives back its own changes
  // and deletes the copy, never restoring it.
  {
    InstallJournal next(dest_, {}, JournalDurability::kFile);
    Replace(next, "settings.ini", "theirs");
    held_.reset();
    EXPECT_TRUE(next.Undo());

    EXPECT_TRUE(next.left().empty());
  }
  EXPECT_EQ(TreeSnapshot(dest_), (std::map<std::string, std::string>{{"app.exe", "program 2"},
                                                                     {"settings.ini", "mine"}}));
}

TEST_F(JournalInUseTest, ARunThatCommitsWhileTheCopyIsHeldKeepsItForTheOneAfter) {
  ASSERT_EQ(UpdateHoldingTheOldCopy().size(), 1u);
  {
    InstallJournal next(dest_, {}, JournalDurability::kFile);
    Replace(next, "readme.txt", "readme");
    EXPECT_EQ(next.Commit(), std::vector<std::string>{copy_}) << "still held";
  }
  EXPECT_TRUE(FileExists(copy_));
  held_.reset();
  const InterruptedRun last = SettleInterruptedRun(dest_);
  EXPECT_TRUE(last.settled);
  EXPECT_TRUE(last.left.empty());
  EXPECT_EQ(TreeSnapshot(dest_),
            (std::map<std::string, std::string>{
                {"app.exe", "program 2"}, {"readme.txt", "readme"}, {"settings.ini", "mine"}}));
}

}  // namespace
}  // namespace zipsetup
