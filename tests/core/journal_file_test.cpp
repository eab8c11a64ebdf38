// The journal's lines are read by later builds of the setup and the
// uninstaller than the one that wrote them: their bytes stay what they are.
#include "system/journal_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zipsetup {
namespace {

TEST(JournalFileTest, ALineIsItsChecksumThenTheFieldsEscaped) {
  // Upper-case hex, two digits for every escaped byte, the check's eight
  // digits with their leading zeros; the numbers in decimal.
  EXPECT_EQ(EncodeJournalRecord(
                {JournalRecord::Kind::kKeptAside, {"a\tb", "100%"}, "x\ny", "x.~zs1", {}}),
            "715A7457 A\ta%09b/100%25\tx%0Ay\tx.~zs1\t0\t0\n");
  EXPECT_EQ(EncodeJournalRecord({JournalRecord::Kind::kMadeFile,
                                 {"data"},
                                 "a\x01\x7f",
                                 {},
                                 {3054198966u, 18446744073709551615u, 0}}),
            "9656B501 I\tdata\ta%01%7F\t\t3054198966\t18446744073709551615\n");
  EXPECT_EQ(EncodeJournalRecord({JournalRecord::Kind::kCreatedFile, {"data"}, "f31.txt", {}, {}}),
            "00DFD8AB F\tdata\tf31.txt\t\t0\t0\n");
}

TEST(JournalFileTest, ALineWrittenEarlierIsRead) {
  const std::vector<JournalRecord> read = DecodeJournal(
      "00DFD8AB F\tdata\tf31.txt\t\t0\t0\n"
      "9656B501 I\tdata\ta%01%7F\t\t3054198966\t18446744073709551615\n");
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].kind, JournalRecord::Kind::kCreatedFile);
  EXPECT_EQ(read[0].name, "f31.txt");
  EXPECT_EQ(read[1].kind, JournalRecord::Kind::kMadeFile);
  EXPECT_EQ(read[1].name, "a\x01\x7f");
  EXPECT_EQ(read[1].identity.volume, 3054198966u);
  EXPECT_EQ(read[1].identity.index, 18446744073709551615u);
  // A lower-case check is not what the journal writes: the line is refused.
  EXPECT_TRUE(DecodeJournal("00dfd8ab F\tdata\tf31.txt\t\t0\t0\n").empty());
}

}  // namespace
}  // namespace zipsetup
