// Which items an extraction begins ahead of their turn: the largest beyond
// the first window, never one whose name another written item could meet.
#include "package/early_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zipsetup {
namespace {

// Builds item lists in memory and compares the positions EarlyItems returns with the expected
// ones, so no archive is opened. Item makes the entries from a name and a size. The first test
// runs a table of lists with a filter that accepts every item; the second keeps one list and
// changes the filter.
constexpr int64_t kLarge = 8;  // the smallest packed size that counts, in these cases

// A trailing slash alone makes a folder here. The empty check comes first because back() on an
// empty string is undefined.
ArchiveItem Item(const std::string& name, int64_t packed) {
  ArchiveItem item;
  item.stored_name = name;
  item.is_folder = !name.empty() && name.back() == '/';
  item.packed_size = packed;
  item.unpacked_size = packed;
  return item;
}

TEST(EarlyItemsTest, TheLargestBeyondTheWindowWhoseNamesNothingElseMeets) {
  struct Case {
    const char* what;
    std::vector<ArchiveItem> items;
    size_t most;
    std::vector<size_t> early;
  } cases[] = {
      {"the largest, in archive order",
       {Item("a", 1), Item("b.bin", 9), Item("c.bin", 20), Item("d.bin", 10), Item("e.bin", 30)},
       2,
       {2, 4}},
      {"none before the window's end, none too small, and a tie goes to the earlier",
       {Item("w.bin", 50), Item("x.bin", 7), Item("y.bin", 9), Item("z.bin", 9)},
       1,
       {2}},
      {"a larger one displaces the later of two equal ones",
       {Item("w", 1), Item("a.bin", 9), Item("b.bin", 9), Item("c.bin", 10)},
       2,
       {1, 3}},
      {"the same name in another case",
       {Item("x", 1), Item("Big.BIN", 1), Item("big.bin", 9)},
       4,
       {}},
      {"a character outside ASCII may fold to the letter",
       {Item("x", 1), Item("b\xC4\xB1g.bin", 1), Item("big.bin", 9)},
       4,
       {}},
      {"a file where it needs a folder",
       {Item("x", 1), Item("Sub", 1), Item("sub/big.bin", 9)},
       4,
       {}},
      {"an item that would lie inside it",
       {Item("x", 1), Item("big.bin", 9), Item("big.bin/child.txt", 1)},
       4,
       {}},
      {"a folder on its way is no matter, nor a name that only begins like it",
       {Item("x", 1), Item("sub/", 0), Item("sub/big.bin", 9), Item("sub/big.bin.txt", 1)},
       4,
       {2}},
      {"an unsafe name is never begun", {Item("x", 1), Item("../big.bin", 9)}, 4, {}},
      {"folders are never begun", {Item("x", 1), Item("big/", 9)}, 4, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The window is one item, so position 0 is never expected. In the first case the sizes beyond
    // it are 9, 20, 10 and 30; the two largest sit at 2 and 4, listed by position and not by size.
    EXPECT_EQ(EarlyItems(c.items, 1, c.most, kLarge, [](const ArchiveItem&) { return true; }),
              c.early);
  }
}

TEST(EarlyItemsTest, OnlyWhatTheExtractionWritesCountsEitherWay) {
  const std::vector<ArchiveItem> items = {Item("x", 1), Item("BIG.BIN", 1), Item("big.bin", 9),
                                          Item("skipped.bin", 20)};
  const auto all_but = [](const std::string& name) {
    return [name](const ArchiveItem& item) { return item.stored_name != name; };
  };
  // The same name that is not written does not hold the large item back.
  EXPECT_EQ(EarlyItems(items, 1, 4, kLarge, all_but("BIG.BIN")), std::vector<size_t>({2, 3}));
  // BIG.BIN is written this time and holds back position 2, while position 3, the largest at 20,
  // is filtered out, so nothing remains.
  EXPECT_EQ(EarlyItems(items, 1, 4, kLarge, all_but("skipped.bin")), std::vector<size_t>());
}

}  // namespace
}  // namespace zipsetup
