#include <gtest/gtest.h>

#include <optional>

#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/archive_reader.h"
#include "package/pack_folder.h"
#include "package/zip_writer.h"
#include "system/file.h"
#include "system/os_basics.h"

namespace zipsetup {
namespace {

using testing::FileEntry;
using testing::FolderEntry;
using testing::kTestPassword;
using testing::MakePackage;

TEST(WriterTest, ReproducibleAndKeyedOnContent) {
  const std::vector<PackageEntry> a = {FileEntry("b.txt", "bee"), FileEntry("a.txt", "ay"),
                                       FolderEntry("d")};
  std::vector<PackageEntry> reordered = {a[2], a[0], a[1]};
  EXPECT_EQ(MakePackage(a), MakePackage(a));
  EXPECT_EQ(MakePackage(a), MakePackage(reordered));  // sorted by name bytes
  EXPECT_NE(MakePackage(a), MakePackage(a, "another password"));
  // The 12-byte header differs between entries of equal length and different content.
  const std::string x = MakePackage({FileEntry("n", "1111")});
  const std::string y = MakePackage({FileEntry("n", "2222")});
  const testing::ZipLayout lx = testing::Layout(x), ly = testing::Layout(y);
  EXPECT_NE(x.substr(lx.data[0], 11), y.substr(ly.data[0], 11));
}

TEST(WriterTest, RecordFieldsFollowTheEntries) {
  const std::string zip =
      MakePackage({FileEntry("text.txt", testing::TextBytes(10000)),
                   FileEntry("noise.bin", testing::NoiseBytes(10000)),
                   FileEntry("\xC3\xA4.txt", "x"), FolderEntry("dir"), FileEntry("empty", "")});
  const testing::ZipLayout l = testing::Layout(zip);
  struct Want {
    const char* name;
    uint16_t method;
    uint16_t flags;
    uint32_t attributes;
  } want[] = {{"dir/", 0, 0, 0x10},
              {"empty", 0, 1, 0},
              {"noise.bin", 0, 1, 0},
              {"text.txt", 8, 1, 0},
              {"\xC3\xA4.txt", 0, 0x801, 0}};
  ASSERT_EQ(l.central.size(), 5u);
  for (size_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(want[i].name);
    const size_t c = l.central[i];
    EXPECT_EQ(zip.substr(c + 46, testing::Get16At(zip, c + 28)), want[i].name);
    EXPECT_EQ(testing::Get16At(zip, c + 10), want[i].method);
    EXPECT_EQ(testing::Get16At(zip, c + 8), want[i].flags);
    EXPECT_EQ(testing::Get32At(zip, c + 38), want[i].attributes);
    EXPECT_EQ(testing::Get16At(zip, l.local[i] + 8), want[i].method);
  }
}

TEST(WriterTest, FolderRoundTripWithStreamedFiles) {
  testing::ScratchDir src;
  const std::string big = testing::NoiseBytes(3 * 1024 * 1024 + 17);
  const std::string text = testing::TextBytes(2 * 1024 * 1024);
  ASSERT_TRUE(CreateDirectories(src.Join("sub/empty")));
  ASSERT_TRUE(CreateDirectories(src.Join("J\xC3\xBCrgen")));
  testing::WriteWholeFile(src.Join("big.bin"), big);
  testing::WriteWholeFile(src.Join("sub/text.txt"), text);
  testing::WriteWholeFile(src.Join("J\xC3\xBCrgen/\xC3\xA4.txt"), "umlaut");
  testing::WriteWholeFile(src.Join("Info.txt"), "Title=T");
  const SourceFolder collected = CollectFolder(src.path());
  EXPECT_TRUE(collected.problems.empty());
  const std::vector<PackageEntry>& entries = collected.entries;
  ASSERT_EQ(entries.size(), 7u);

  testing::ScratchDir dir;
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64);
    PackageOptions options;
    options.password = kTestPassword;
    options.force_zip64 = zip64;
    const std::string package = dir.Join(zip64 ? "p64.zip" : "p.zip");
    WritePackageFile(package, entries, options);
    const std::string out = dir.Join(zip64 ? "out64" : "out");
    ASSERT_TRUE(CreateDirectories(out));
    ArchiveReader reader;
    reader.SetPassword(kTestPassword);
    reader.SetFileName(package);
    reader.SetBaseDirectory(out);
    reader.UnpackMatching("*.*", "");
    EXPECT_TRUE(reader.FailedItems().empty());
    const char s = NativeSeparator();
    EXPECT_EQ(testing::ReadWholeFile(out + s + "big.bin"), big);
    EXPECT_EQ(testing::ReadWholeFile(out + s + "sub" + s + "text.txt"), text);
    EXPECT_EQ(testing::ReadWholeFile(out + s + "J\xC3\xBCrgen" + s + "\xC3\xA4.txt"), "umlaut");
    EXPECT_TRUE(DirectoryExists(out + s + "sub" + s + "empty"));
    reader.VerifyAll();
    EXPECT_TRUE(reader.FailedItems().empty());
  }
}

// A file is read up to three times (checksums, compression, and the writing
// when compressing does not shrink it); a compressed entry is compressed once,
// its output kept in memory or in a temporary file. One that changes in
// between must fail the build, never ship with the CRC of its first read; the
// fake below hands out other bytes from a given read on.
TEST(WriterTest, AFileThatChangesWhileItIsPackedFailsTheBuild) {
  constexpr size_t kSmallMemory = 64 * 1024;  // compressed output beyond it goes to a file
  struct Case {
    const char* name;
    std::string content;
    std::optional<uint16_t> method;  // forced, else chosen by the writer
    int changed_from;                // the first read (from 0) that sees other bytes
    bool grows = false;              // one more byte instead of one byte flipped
    size_t keep_in_memory = 0;       // 0: the writer's own share
  } cases[] = {
      {"deflated, kept in memory, changed at the compression", testing::TextBytes(200000), {}, 1},
      {"deflated into a temporary file, changed at the compression",
       testing::NoiseBytes(1536 * 1024), 8, 1, false, kSmallMemory},
      {"zstd into a temporary file, grown at the compression", testing::TextBytes(900000), 93, 1,
       true, kSmallMemory},
      {"stored, changed at the writing", testing::NoiseBytes(300000), {}, 2},
      {"stored, grown at the writing", testing::NoiseBytes(300000), {}, 2, true},
      {"deflated, grown at the compression", testing::TextBytes(200000), {}, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string changed = c.content;
    if (c.grows) {
      changed += 'x';
    } else {
      changed[changed.size() / 2] ^= 0x20;
    }
    int reads = 0;
    PackageEntry e;
    e.name = "bin/app.exe";
    e.method = c.method;
    e.content_at_read_for_testing = [&](int read) {
      reads = read + 1;
      return read >= c.changed_from ? changed : c.content;
    };
    PackageOptions options;
    options.password = kTestPassword;
    options.keep_in_memory = c.keep_in_memory;
    try {
      PackageBytes({FileEntry("Info.txt", "Title=T"), e}, options);
      ADD_FAILURE() << "built, after " << reads << " reads";
    } catch (const PackEntryError& error) {
      EXPECT_EQ(error.path(), "bin/app.exe");
      EXPECT_EQ(error.reason(), "changed while it was packed");
    }
    EXPECT_EQ(reads, c.changed_from + 1);
    // The same entry that does not change packs and extracts as it is, read
    // twice when compressed.
    e.content_at_read_for_testing = [&](int read) {
      reads = read + 1;
      return c.content;
    };
    ArchiveReader reader;
    reader.SetPassword(kTestPassword);
    testing::ScratchDir dir;
    testing::WriteWholeFile(dir.Join("p.zip"), PackageBytes({e}, options));
    reader.SetFileName(dir.Join("p.zip"));
    std::string out;
    reader.UnpackItemToStream("bin/app.exe", out);
    EXPECT_TRUE(reader.FailedItems().empty());
    EXPECT_TRUE(out == c.content);
    EXPECT_EQ(reads, c.changed_from == 1 ? 2 : 3);
  }
}

// Entries of every kind, in an order where small ones finish long before the
// large one ahead of them.
std::vector<PackageEntry> MixedEntries() {
  std::vector<PackageEntry> entries = {
      FileEntry("a/large.bin", testing::TextBytes(3 * 1024 * 1024)),
      FolderEntry("a/empty"),
      FileEntry("b/empty.txt", ""),
      FileEntry("b/noise.dat", testing::NoiseBytes(300 * 1024, 3)),
      FileEntry("c/forced-deflate.txt", testing::TextBytes(70 * 1024)),
      FileEntry("c/as-given.bin", "raw bytes"),
  };
  entries[4].method = 8;
  entries[5].method = 99;  // written as is
  for (int i = 0; i < 24; ++i) {
    entries.push_back(FileEntry("d/small" + std::to_string(i) + ".txt",
                                testing::TextBytes(1000 + 997 * static_cast<size_t>(i))));
  }
  return entries;
}

// However many threads compress, and wherever the compressed bytes wait, the
// package is byte for byte the one a single thread writes.
TEST(WriterTest, EveryThreadCountWritesTheSamePackage) {
  const std::vector<PackageEntry> entries = MixedEntries();
  for (const PackageCompression compression :
       {PackageCompression::kZstd, PackageCompression::kDeflate}) {
    PackageOptions options;
    options.password = kTestPassword;
    options.compression = compression;
    options.level = compression == PackageCompression::kZstd ? 3 : 0;
    options.threads = 1;
    std::vector<size_t> order;
    options.progress = [&](const PackageEntry&, size_t index, size_t count) {
      EXPECT_EQ(count, entries.size());
      order.push_back(index);
    };
    const std::string single = PackageBytes(entries, options);
    for (const auto& [threads, memory] :
         {std::pair<unsigned, size_t>{4, 0}, {3, 32 * 1024}, {0, 0}}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, " + std::to_string(memory) +
                   " bytes in memory");
      options.threads = threads;
      options.keep_in_memory = memory;
      order.clear();
      EXPECT_TRUE(PackageBytes(entries, options) == single);
      ASSERT_EQ(order.size(), entries.size());
      for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    }
  }
}

// Output that records what reached it.
class RecordingOutput : public PackageOutput {
 public:
  void Write(const void* data, size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
  }
  std::string bytes;
};

// The first entry in the package's order that fails is the one reported,
// after everything before it, whichever thread met a failure first.
TEST(WriterTest, TheFirstFailingEntryInOrderFailsTheBuildOnEveryThreadCount) {
  testing::ScratchDir dir;
  std::vector<PackageEntry> entries = MixedEntries();
  PackageEntry missing;
  missing.name = "b/missing.txt";
  missing.source_path = dir.Join("not-there.txt");
  entries.push_back(missing);
  PackageEntry changing;  // just after the missing file, failing while the large one packs
  changing.name = "b/o-changing.txt";
  changing.content_at_read_for_testing = [](int read) {
    return read == 0 ? std::string("first") : std::string("later");
  };
  entries.push_back(changing);
  std::string single;
  for (const unsigned threads : {1u, 4u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    PackageOptions options;
    options.password = kTestPassword;
    options.compression = PackageCompression::kZstd;
    options.level = 3;
    options.threads = threads;
    RecordingOutput out;
    try {
      WritePackage(out, entries, options);
      ADD_FAILURE() << "built";
    } catch (const PackEntryError& error) {
      EXPECT_EQ(error.path(), missing.source_path);
    }
    if (threads == 1) {
      single = out.bytes;
      EXPECT_FALSE(single.empty());
    } else {
      EXPECT_TRUE(out.bytes == single);
    }
  }
}

}  // namespace
}  // namespace zipsetup
