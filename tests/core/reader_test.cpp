#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/archive_reader.h"
#include "package/masks.h"
#include "package/zip_crypto.h"
#include "package/zip_writer.h"
#include "system/file.h"
#include "system/os_basics.h"

namespace zipsetup {
namespace {

using testing::FileEntry;
using testing::FolderEntry;
using testing::kTestPassword;
using testing::MakePackage;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::WriteWholeFile;

// A package on disk, opened by a reader with the test password.
struct Opened {
  ScratchDir dir;
  ArchiveReader reader;
  std::string out;  // an existing, empty extraction folder
  explicit Opened(const std::string& bytes, int64_t start = 0,
                  const std::string& password = kTestPassword) {
    WriteWholeFile(dir.Join("Setup.dat"), bytes);
    out = dir.Join("out");
    EXPECT_TRUE(CreateDirectories(out));
    reader.SetPassword(password);
    reader.SetFileName(dir.Join("Setup.dat"), start);
    reader.SetBaseDirectory(out);
  }
  std::string Target(const std::string& relative) const {
    std::string p = out + NativeSeparator();
    for (char c : relative) p += c == '/' ? NativeSeparator() : c;
    return p;
  }
  std::vector<std::pair<std::string, ItemFailure>> Failures() const {
    std::vector<std::pair<std::string, ItemFailure>> f;
    for (const FailedItem& i : reader.FailedItems()) f.emplace_back(i.stored_name, i.reason);
    return f;
  }
};

int64_t MTimeOf(const std::string& utf8) {
  const auto t = std::filesystem::last_write_time(std::u8string(utf8.begin(), utf8.end()));
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::file_clock::to_sys(t).time_since_epoch())
      .count();
}

std::vector<PackageEntry> SampleEntries() {
  PackageEntry text = FileEntry("docs/readme.txt", testing::TextBytes(600 * 1024));
  text.mtime = 1700000000;
  return {FileEntry("Info.txt", "Title=Sample\r\nVersion=1.0\r\n"),
          FolderEntry("empty"),
          text,
          FileEntry("bin/app.exe", testing::NoiseBytes(300 * 1024)),
          FileEntry("zero.dat", ""),
          FileEntry("J\xC3\xBCrgen/\xC3\xA4.txt", "umlaut")};
}

TEST(ReaderTest, ListsTheCentralDirectoryInOrder) {
  Opened o(MakePackage(SampleEntries()));
  struct Want {
    const char* name;
    int64_t size;
    bool folder;
  } want[] = {{"Info.txt", 27, false},
              {"J\xC3\xBCrgen/\xC3\xA4.txt", 6, false},
              {"bin/app.exe", 300 * 1024, false},
              {"docs/readme.txt", 600 * 1024, false},
              {"empty/", 0, true},
              {"zero.dat", 0, false}};
  ASSERT_EQ(o.reader.ItemCount(), 6);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(o.reader.ItemAt(i).StoredName(), want[i].name);
    EXPECT_EQ(o.reader.ItemAt(i).UnpackedSize(), want[i].size);
    EXPECT_EQ(o.reader.ItemAt(i).IsFolder(), want[i].folder);
  }
  EXPECT_EQ(o.reader.ItemAt(3).method, 8);  // text deflates
  EXPECT_EQ(o.reader.ItemAt(2).method, 0);  // noise is stored
}

TEST(ReaderTest, ExtractsEverythingWithTimesAndEmptyFolders) {
  const std::vector<PackageEntry> entries = SampleEntries();
  Opened o(MakePackage(entries));
  o.reader.UnpackMatching("*.*", "");
  EXPECT_TRUE(o.Failures().empty());
  for (const PackageEntry& e : entries) {
    SCOPED_TRACE(e.name);
    if (e.folder) {
      EXPECT_TRUE(DirectoryExists(o.Target(e.name)));
    } else {
      EXPECT_EQ(ReadWholeFile(o.Target(e.name)), e.data);
    }
  }
  EXPECT_EQ(MTimeOf(o.Target("docs/readme.txt")), 1700000000);
  EXPECT_EQ(MTimeOf(o.Target("Info.txt")), 315532800);  // the DOS time alone, read as UTC
}

TEST(ReaderTest, ArchiveProgressValuesAndTheFinal100) {
  struct Case {
    const char* name;
    std::vector<PackageEntry> entries;
    std::vector<int> want;
  } cases[] = {
      {"three items",
       {FileEntry("a", "1"), FileEntry("b", "2"), FileEntry("c", "3")},
       {33, 66, 100, 100}},
      {"one item", {FileEntry("a", "1")}, {100, 100}},
      {"no items", {}, {}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(MakePackage(c.entries));
    std::vector<int> got;
    o.reader.SetOnArchiveProgress([&](int p, bool&) { got.push_back(p); });
    o.reader.UnpackMatching("*.*", "");
    EXPECT_EQ(got, c.want);
  }
}

TEST(ReaderTest, ItemProgressFiresOnChangesOnlyNeverForFoldersEmptyOrSkipped) {
  Opened o(MakePackage({FileEntry("big.txt", testing::TextBytes(1024 * 1024 + 1)),
                        FileEntry("small.txt", "x"), FileEntry("skip.txt", "skipped"),
                        FileEntry("zero", ""), FolderEntry("dir")}));
  std::vector<std::pair<std::string, int>> got;
  o.reader.SetOnArchiveItemProgress(
      [&](const ArchiveItem& item, int p, bool&) { got.emplace_back(item.StoredName(), p); });
  o.reader.UnpackMatching("*.*", "skip.txt");
  // 256 KiB output blocks of a 1 MiB + 1 file: 24, 49, 74, 99, then 100.
  const std::vector<std::pair<std::string, int>> want = {{"big.txt", 24},  {"big.txt", 49},
                                                         {"big.txt", 74},  {"big.txt", 99},
                                                         {"big.txt", 100}, {"small.txt", 100}};
  EXPECT_EQ(got, want);
  EXPECT_FALSE(FileExists(o.Target("skip.txt")));
  EXPECT_TRUE(FileExists(o.Target("zero")));
}

TEST(ReaderTest, MaskListCases) {
  struct Case {
    const char* masks;
    const char* name;
    bool folder;
    bool want;
  } cases[] = {
      {"*.*", "noext", false, true},
      {"*.*", "a/b/c.txt", false, true},
      {"*", "x.y", false, true},
      {"", "x", false, false},
      {" ; ", "x", false, false},
      {"info.txt", "Info.txt", false, true},
      {"info.txt", "INFO.TXT", false, true},
      {"info.txt", "sub/INFO.txt", false, true},
      {"info.txt", "info.txt.bak", false, false},
      {"info.txt;uninstall.exe", "a/b/Uninstall.EXE", false, true},
      {" info.txt ;\tuninstall.exe\r", "uninstall.exe", false, true},
      {"*.dll", "bin/x.DLL", false, true},
      {"a?c", "abc", false, true},
      {"a?c", "ac", false, false},
      {"*a*b*c", "xxaxxbxxc", false, true},
      {"*a*b*c", "xxaxxbxx", false, false},
      {"docs", "docs/", true, true},
      {"docs\\*.txt", "docs/a.txt", false, true},
      {"docs/*.txt", "other/a.txt", false, false},
      {"b*", "a\\b.txt", false, true},
      {"\\info.txt", "Info.txt", false, true},
      {"\\info.txt", "docs/Info.txt", false, false},
      {"/uninstall.exe", "x64\\uninstall.exe", false, false},
      {"\\docs", "docs/", true, true},
      {"\\*.txt", "a.txt", false, true},
      {"\\*.txt", "sub/a.exe", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.masks) + " vs " + c.name);
    EXPECT_EQ(MatchesMaskList(c.masks, c.name, c.folder), c.want);
  }
}

TEST(ReaderTest, ExclusionsOfTheInstallRun) {
  Opened o(MakePackage({FileEntry("Info.txt", "T"), FileEntry("sub/INFO.txt", "T"),
                        FileEntry("info.txt.bak", "B"), FileEntry("uninstall.exe", "U"),
                        FileEntry("tools/uninstall.exe", "U")}));
  o.reader.UnpackMatching("*.*", "info.txt;uninstall.exe");
  EXPECT_FALSE(FileExists(o.Target("Info.txt")));
  EXPECT_FALSE(FileExists(o.Target("sub/INFO.txt")));
  EXPECT_TRUE(FileExists(o.Target("info.txt.bak")));
  EXPECT_FALSE(FileExists(o.Target("uninstall.exe")));
  EXPECT_FALSE(FileExists(o.Target("tools/uninstall.exe")));
  o.reader.UnpackMatching("*.*", "info.txt");
  EXPECT_TRUE(FileExists(o.Target("uninstall.exe")));
  EXPECT_TRUE(FileExists(o.Target("tools/uninstall.exe")));
}

TEST(ReaderTest, AnchoredExclusionsSpareSubfolders) {
  Opened o(MakePackage({FileEntry("Info.txt", "T"), FileEntry("sub/INFO.txt", "S"),
                        FileEntry("uninstall.exe", "U"), FileEntry("tools/uninstall.exe", "V")}));
  o.reader.UnpackMatching("*.*", "\\info.txt;\\uninstall.exe");
  EXPECT_FALSE(FileExists(o.Target("Info.txt")));
  EXPECT_FALSE(FileExists(o.Target("uninstall.exe")));
  EXPECT_EQ(ReadWholeFile(o.Target("sub/INFO.txt")), "S");
  EXPECT_EQ(ReadWholeFile(o.Target("tools/uninstall.exe")), "V");
}

TEST(ReaderTest, IndexOfItemComparesWholeNamesWithoutAsciiCase) {
  Opened o(MakePackage({FileEntry("INFO.TXT", "x"), FileEntry("docs/Info.txt", "y")}));
  EXPECT_EQ(o.reader.IndexOfItem("Info.txt"), 0);
  EXPECT_EQ(o.reader.IndexOfItem("docs/info.TXT"), 1);
  EXPECT_EQ(o.reader.IndexOfItem("docs\\Info.txt"), std::nullopt);
  EXPECT_EQ(o.reader.IndexOfItem("nfo.txt"), std::nullopt);
  ArchiveReader closed;
  EXPECT_EQ(closed.IndexOfItem("Info.txt"), std::nullopt);
  EXPECT_EQ(closed.ItemCount(), 0);
  EXPECT_THROW(closed.UnpackMatching("*.*", ""), ArchiveError);
}

TEST(ReaderTest, UnpackItemToStreamAppendsAndNeverRaises) {
  Opened o(MakePackage({FileEntry("a.txt", "alpha"), FileEntry("b.txt", "beta")}));
  std::string stream = ">";
  o.reader.UnpackItemToStream("A.TXT", stream);
  o.reader.UnpackItemToStream("missing", stream);
  o.reader.UnpackItemToStream("b.txt", stream);
  EXPECT_EQ(stream, ">alphabeta");

  Opened wrong(MakePackage({FileEntry("a.txt", "alpha")}), 0, "wrong password");
  std::string s2;
  wrong.reader.UnpackItemToStream("a.txt", s2);
  EXPECT_EQ(s2, "");
  ASSERT_EQ(wrong.reader.FailedItems().size(), 1u);
}

// A package with one deliberately damaged or unusual entry among good ones.
TEST(ReaderTest, DamagedItemsFailAloneWithTheirReason) {
  using Patch = std::function<void(std::string&, const testing::ZipLayout&)>;
  auto set_both16 = [](size_t central_off, size_t local_off, uint16_t v) {
    return [=](std::string& z, const testing::ZipLayout& l) {
      testing::Set16At(z, l.central[1] + central_off, v);
      if (local_off) testing::Set16At(z, l.local[1] + local_off, v);
    };
  };
  struct Case {
    const char* name;
    Patch patch;
    const char* password;
    std::optional<ItemFailure> want;
  } cases[] = {
      {"intact", [](std::string&, const testing::ZipLayout&) {}, kTestPassword, std::nullopt},
      {"low CRC byte flipped",
       [](std::string& z, const testing::ZipLayout& l) { z[l.central[1] + 16] ^= 0x01; },
       kTestPassword, ItemFailure::kCrcMismatch},
      {"high CRC byte flipped (check byte)",
       [](std::string& z, const testing::ZipLayout& l) { z[l.central[1] + 19] ^= 0x01; },
       kTestPassword, ItemFailure::kWrongPassword},
      {"wrong password", [](std::string&, const testing::ZipLayout&) {}, "not the password",
       ItemFailure::kWrongPassword},
      {"LZMA method 14", set_both16(10, 8, 14), kTestPassword, ItemFailure::kUnsupportedMethod},
      {"AES marker 99", set_both16(10, 8, 99), kTestPassword, ItemFailure::kUnsupportedMethod},
      {"version needed 6.4", set_both16(6, 4, 64), kTestPassword, ItemFailure::kUnsupportedVersion},
      {"version needed 6.3", set_both16(6, 4, 63), kTestPassword, std::nullopt},
      {"deflate data damaged",
       [](std::string& z, const testing::ZipLayout& l) { z[l.data[1] + 20] ^= 0x55; },
       kTestPassword, ItemFailure::kDataError},
      {"local header names another file (\"d.txt\")",
       [](std::string& z, const testing::ZipLayout& l) { z[l.local[1] + 30] ^= 'b' ^ 'd'; },
       kTestPassword, ItemFailure::kDataError},
      {"local header signature damaged",
       [](std::string& z, const testing::ZipLayout& l) { z[l.local[1]] = 'X'; }, kTestPassword,
       ItemFailure::kDataError},
      {"unpacked size too small",
       [](std::string& z, const testing::ZipLayout& l) {
         testing::Set32At(z, l.central[1] + 24, 1000);
       },
       kTestPassword, ItemFailure::kDataError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string zip =
        MakePackage({FileEntry("a.txt", "first"), FileEntry("b.txt", testing::TextBytes(100000)),
                     FileEntry("c.txt", "third")});
    c.patch(zip, testing::Layout(zip));
    Opened o(zip, 0, c.password);
    std::vector<int> progress;
    o.reader.SetOnArchiveProgress([&](int p, bool&) { progress.push_back(p); });
    o.reader.UnpackMatching("*.*", "");
    EXPECT_EQ(progress, (std::vector<int>{33, 66, 100, 100}));
    if (std::string(c.password) != kTestPassword) {
      EXPECT_EQ(o.reader.FailedItems().size(), 3u);
      continue;
    }
    EXPECT_EQ(ReadWholeFile(o.Target("a.txt")), "first");
    EXPECT_EQ(ReadWholeFile(o.Target("c.txt")), "third");
    if (c.want) {
      ASSERT_EQ(o.reader.FailedItems().size(), 1u);
      EXPECT_EQ(o.reader.FailedItems()[0].stored_name, "b.txt");
      EXPECT_EQ(o.reader.FailedItems()[0].reason, *c.want)
          << ItemFailureText(o.reader.FailedItems()[0].reason);
      EXPECT_FALSE(FileExists(o.Target("b.txt")));  // partly written file removed
    } else {
      EXPECT_TRUE(o.reader.FailedItems().empty());
      EXPECT_EQ(ReadWholeFile(o.Target("b.txt")), testing::TextBytes(100000));
    }
  }
}

TEST(ReaderTest, CheckByteComesFromTheTimeWithADataDescriptor) {
  PackageEntry e = FileEntry("dd.txt", testing::TextBytes(3000));
  e.data_descriptor = true;
  e.mtime = 1700000000;  // DOS time high byte differs from the CRC's
  const std::string zip = MakePackage({e, FileEntry("plain.txt", "p")});
  {
    Opened o(zip);
    std::string s;
    o.reader.UnpackItemToStream("dd.txt", s);
    EXPECT_EQ(s, testing::TextBytes(3000));
    EXPECT_TRUE(o.reader.FailedItems().empty());
  }
  // The same entry read as if it had no descriptor: its check byte is wrong.
  std::string patched = zip;
  const testing::ZipLayout l = testing::Layout(patched);
  testing::Set16At(patched, l.central[0] + 8, testing::Get16At(patched, l.central[0] + 8) & ~8);
  Opened o(patched);
  std::string s;
  o.reader.UnpackItemToStream("dd.txt", s);
  ASSERT_EQ(o.reader.FailedItems().size(), 1u);
  EXPECT_EQ(o.reader.FailedItems()[0].reason, ItemFailure::kWrongPassword);
}

TEST(ReaderTest, DamagedArchivesFailToOpenWithTheirKind) {
  using K = ArchiveError::Kind;
  const std::string good = MakePackage({FileEntry("a.txt", "alpha"), FileEntry("b", "beta")});
  const testing::ZipLayout l = testing::Layout(good);
  auto patched = [&](const std::function<void(std::string&)>& f) {
    std::string z = good;
    f(z);
    return z;
  };
  struct Case {
    const char* name;
    std::string bytes;
    std::optional<K> want;  // nothing: opens
  } cases[] = {
      {"intact", good, std::nullopt},
      {"prefixed by junk", std::string(1000, 'j') + good, std::nullopt},
      {"trailing junk after the end record", good + "junk", std::nullopt},
      {"empty file", "", K::kInvalidStream},
      {"plain text", "hello, this is not an archive at all", K::kUnhandledType},
      {"truncated comment", patched([&](std::string& z) { testing::Set16At(z, l.end + 20, 10); }),
       K::kBadFormat},
      {"bad directory offset", patched([&](std::string& z) {
         testing::Set32At(z, l.end + 16, testing::Get32At(z, l.end + 16) + 1);
       }),
       K::kBadFormat},
      {"directory size beyond the file",
       patched([&](std::string& z) { testing::Set32At(z, l.end + 12, 0x7FFFFFFF); }),
       K::kBadFormat},
      {"entry count too high", patched([&](std::string& z) {
         testing::Set16At(z, l.end + 8, 3);
         testing::Set16At(z, l.end + 10, 3);
       }),
       K::kBadFormat},
      {"local header offset beyond the directory",
       patched([&](std::string& z) { testing::Set32At(z, l.central[1] + 42, 0x10000000); }),
       K::kBadFormat},
      {"name length beyond the directory",
       patched([&](std::string& z) { testing::Set16At(z, l.central[1] + 28, 0xFFFF); }),
       K::kBadFormat},
      {"spanned archive", patched([&](std::string& z) { testing::Set16At(z, l.end + 4, 1); }),
       K::kBadFormat},
      {"cut in the middle", good.substr(0, good.size() / 2), K::kBadFormat},
      {"ZIP64 marker without ZIP64 extra",
       patched([&](std::string& z) { testing::Set32At(z, l.central[0] + 24, 0xFFFFFFFF); }),
       K::kBadFormat},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteWholeFile(dir.Join("p.zip"), c.bytes);
    ArchiveReader reader;
    reader.SetPassword(kTestPassword);
    try {
      reader.SetFileName(dir.Join("p.zip"));
      EXPECT_FALSE(c.want.has_value()) << "opened";
      EXPECT_TRUE(reader.IsOpen());
      std::string s;
      reader.UnpackItemToStream("a.txt", s);
      EXPECT_EQ(s, "alpha");
    } catch (const ArchiveError& e) {
      ASSERT_TRUE(c.want.has_value()) << e.what();
      EXPECT_EQ(e.kind(), *c.want) << e.what();
      EXPECT_FALSE(reader.IsOpen());
      EXPECT_EQ(reader.ItemCount(), 0);
    }
  }
  ArchiveReader reader;
  try {
    reader.SetFileName("/no/such/package/Setup.dat");
    ADD_FAILURE() << "opened a missing file";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.kind(), K::kFileNotFound);
    EXPECT_STREQ(e.what(), "File not found");
  }
}

TEST(ReaderTest, AppendedPackageWithStartAndForcedZip64) {
  const std::vector<PackageEntry> entries = {FileEntry("x.txt", "appended"), FolderEntry("d")};
  for (bool zip64 : {false, true}) {
    SCOPED_TRACE(zip64);
    const std::string package = MakePackage(entries, kTestPassword, zip64);
    for (int64_t start : {0, 5000}) {
      Opened o(std::string(static_cast<size_t>(start), 'S') + package, start);
      ASSERT_EQ(o.reader.ItemCount(), 2);
      std::string s;
      o.reader.UnpackItemToStream("x.txt", s);
      EXPECT_EQ(s, "appended");
    }
  }
}

TEST(ReaderTest, UnsafeNamesAreNeverWrittenOutsideTheBase) {
  struct Case {
    const char* name;
    const char* lands;  // relative to the base, or null when the item must fail
  } cases[] = {
      {"../x.dll", nullptr},         {"C:/x.dll", nullptr},
      {"a/../../x.dll", nullptr},    {"a\\..\\x.dll", nullptr},
      {"//server/share/x", nullptr}, {"\\\\server\\x", nullptr},
      {"a/ .. /x", nullptr},         {"a/.../x", nullptr},
      {"/rooted.txt", "rooted.txt"}, {"\\rooted2.txt", "rooted2.txt"},
      {"./here.txt", "here.txt"},    {"a//b.txt", "a/b.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Opened o(MakePackage({FileEntry(c.name, "payload")}));
    o.reader.UnpackMatching("*.*", "");
    if (c.lands) {
      EXPECT_TRUE(o.reader.FailedItems().empty());
      EXPECT_EQ(ReadWholeFile(o.Target(c.lands)), "payload");
    } else {
      ASSERT_EQ(o.reader.FailedItems().size(), 1u);
      EXPECT_EQ(o.reader.FailedItems()[0].reason, ItemFailure::kUnsafePath);
    }
    EXPECT_FALSE(FileExists(o.dir.Join("x.dll")));
  }
}

TEST(ReaderTest, AbortDuringALargeFileRemovesItAndEndsTheRun) {
  Opened o(MakePackage(
      {FileEntry("a.bin", testing::NoiseBytes(2 * 1024 * 1024)), FileEntry("b.txt", "after")}));
  bool abort_flag = false;
  int item_events = 0;
  std::vector<int> archive_events;
  o.reader.SetOnArchiveItemProgress([&](const ArchiveItem&, int, bool& abort) {
    ++item_events;
    abort_flag = true;  // the user confirmed closing
    abort = abort_flag;
  });
  o.reader.SetOnArchiveProgress([&](int p, bool& abort) {
    archive_events.push_back(p);
    abort = abort_flag;
  });
  try {
    o.reader.UnpackMatching("*.*", "");
    ADD_FAILURE() << "no abort";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.kind(), ArchiveError::Kind::kAborted);
    EXPECT_STREQ(e.what(), "Process aborted by user");
  }
  EXPECT_EQ(item_events, 1);
  EXPECT_EQ(archive_events, std::vector<int>{50});
  EXPECT_FALSE(FileExists(o.Target("a.bin")));
  EXPECT_FALSE(FileExists(o.Target("b.txt")));
  ASSERT_EQ(o.reader.FailedItems().size(), 1u);
  EXPECT_EQ(o.reader.FailedItems()[0].reason, ItemFailure::kAborted);
}

TEST(ReaderTest, LargeItemsDecryptedAheadOfTheirLaneComeBackOrFailAlone) {
  // Items of 4 MiB of stored data and more are read and decrypted by a
  // thread of their own while the lane decompresses and writes: the content,
  // a damaged byte in the middle and an abort during the item must come out
  // as from the lane alone.
  const std::string noise = testing::NoiseBytes(5 * 1024 * 1024, 3);
  // Four bits of entropy a byte: compressed to about half, still large.
  std::string text = testing::NoiseBytes(10 * 1024 * 1024, 4);
  for (char& b : text) b = static_cast<char>(b & 0x0F);
  struct Compression {
    const char* name;
    PackageCompression compression;
  } compressions[] = {{"stored", PackageCompression::kStore},
                      {"deflated", PackageCompression::kDeflate},
                      {"zstd", PackageCompression::kZstd}};
  for (const Compression& c : compressions) {
    SCOPED_TRACE(c.name);
    PackageOptions options;
    options.password = kTestPassword;
    options.compression = c.compression;
    options.level = 1;  // the reading is tested, not the packing
    const std::string zip = PackageBytes(
        {FileEntry("a.txt", "first"), FileEntry("noise.bin", noise), FileEntry("text.txt", text)},
        options);
    const testing::ZipLayout layout = testing::Layout(zip);
    for (const unsigned threads : {2u, 0u}) {
      Opened intact(zip);
      intact.reader.SetThreadCount(threads);
      intact.reader.UnpackMatching("*.*", "");
      EXPECT_TRUE(intact.Failures().empty());
      EXPECT_TRUE(ReadWholeFile(intact.Target("noise.bin")) == noise);
      EXPECT_TRUE(ReadWholeFile(intact.Target("text.txt")) == text);
    }
    // One byte in the middle of each large item's data.
    std::string damaged = zip;
    damaged[layout.data[1] + noise.size() / 2] ^= 0x20;
    damaged[(layout.data[2] + layout.central[0]) / 2] ^= 0x20;
    Opened o(damaged);
    o.reader.SetThreadCount(2);
    o.reader.UnpackMatching("*.*", "");
    ASSERT_EQ(o.Failures().size(), 2u);
    for (const FailedItem& failed : o.reader.FailedItems()) {
      EXPECT_TRUE(failed.reason == ItemFailure::kCrcMismatch ||
                  failed.reason == ItemFailure::kDataError)
          << failed.stored_name << ": " << ItemFailureText(failed.reason);
      EXPECT_FALSE(FileExists(o.Target(failed.stored_name)));
    }
    EXPECT_EQ(ReadWholeFile(o.Target("a.txt")), "first");
    // Closed during the first large item: it and what follows go.
    Opened aborted(zip);
    aborted.reader.SetThreadCount(2);
    bool closed = false;
    aborted.reader.SetOnArchiveItemProgress(
        [&closed](const ArchiveItem& item, int percent, bool& abort) {
          closed = closed || (item.StoredName() == "noise.bin" && percent >= 10);
          abort = closed;
        });
    aborted.reader.SetOnArchiveProgress([&closed](int, bool& abort) { abort = closed; });
    EXPECT_THROW(aborted.reader.UnpackMatching("*.*", ""), ArchiveError);
    EXPECT_EQ(
        aborted.Failures(),
        (std::vector<std::pair<std::string, ItemFailure>>{{"noise.bin", ItemFailure::kAborted}}));
    EXPECT_FALSE(FileExists(aborted.Target("noise.bin")));
    EXPECT_FALSE(FileExists(aborted.Target("text.txt")));
  }
}

TEST(ReaderTest, ManyItemsOnSeveralCoresGiveTheEventsAndFilesOfOneAfterTheOther) {
  // Lanes decode ahead of the item whose news goes out; none of that may
  // show: the same events in the same order, the same failed items, and
  // after an abort no file of a later item.
  std::vector<PackageEntry> entries;
  for (int i = 0; i < 150; ++i) {
    const std::string name = "f" + std::to_string(1000 + i) + ".bin";
    const size_t size = (i % 7 == 0) ? 300 * 1024 : 100 + static_cast<size_t>(i) * 37;
    PackageEntry e = FileEntry(name, testing::NoiseBytes(size, static_cast<uint32_t>(i + 1)));
    if (i % 50 == 25) e.method = 14;  // fails at its turn
    entries.push_back(e);
  }
  const std::string zip = MakePackage(entries);
  // 1: the calling thread alone (a one-processor machine); 0: one per processor.
  for (const unsigned threads : {0u, 1u, 3u})
    for (const int abort_after : {-1, 60, 61, 0}) {
      SCOPED_TRACE("threads " + std::to_string(threads) + ", abort after " +
                   std::to_string(abort_after));
      Opened o(zip);
      o.reader.SetThreadCount(threads);
      std::vector<std::string> events;
      o.reader.SetOnArchiveItemProgress([&](const ArchiveItem& item, int p, bool&) {
        events.push_back(item.StoredName() + " " + std::to_string(p));
      });
      int archive = 0;
      o.reader.SetOnArchiveProgress([&](int p, bool& abort) {
        events.push_back("archive " + std::to_string(p));
        abort = archive++ == abort_after;
      });
      bool threw = false;
      try {
        o.reader.UnpackMatching("*.*", "");
      } catch (const ArchiveError& e) {
        threw = e.kind() == ArchiveError::Kind::kAborted;
      }
      EXPECT_EQ(threw, abort_after >= 0);
      const int last = abort_after >= 0 ? abort_after : 149;
      std::vector<std::string> failed;
      for (const FailedItem& f : o.reader.FailedItems()) failed.push_back(f.stored_name);
      std::vector<std::string> want_failed;
      for (int i = 25; i <= last; i += 50)
        want_failed.push_back("f" + std::to_string(1000 + i) + ".bin");
      EXPECT_EQ(failed, want_failed);
      for (int i = 0; i < 150; ++i) {
        const std::string name = "f" + std::to_string(1000 + i) + ".bin";
        const bool there = FileExists(o.Target(name));
        EXPECT_EQ(there, i <= last && i % 50 != 25) << name;
        if (there) {
          EXPECT_EQ(ReadWholeFile(o.Target(name)), entries[static_cast<size_t>(i)].data);
        }
      }
      // One item's news, then the archive's, item after item.
      int item = 0;
      for (const std::string& event : events) {
        if (event.starts_with("archive")) {
          ++item;
        } else {
          EXPECT_TRUE(event.starts_with("f" + std::to_string(1000 + item) + ".bin ")) << event;
        }
      }
      EXPECT_EQ(item, abort_after >= 0 ? abort_after + 1 : 151);
    }
}

TEST(ReaderTest, LargeItemsLateInThePackageBeginFirstAndGoWithAnAbort) {
  // The lanes only see the items near the one whose news goes out: a large
  // item near the end begins at the start instead, so it does not run alone
  // at the end. Its news still comes at its turn, and an abort before then
  // leaves nothing of it. The package lists its items by name.
  std::vector<PackageEntry> entries;
  for (int i = 0; i < 40; ++i) {
    entries.push_back(
        FileEntry("a" + std::to_string(10 + i) + ".txt", "small " + std::to_string(i)));
  }
  const std::string late = testing::NoiseBytes(5 * 1024 * 1024, 7);
  entries.push_back(FileEntry("late.bin", late));
  entries.push_back(FileEntry("other/large.bin", testing::NoiseBytes(5 * 1024 * 1024, 8)));
  // The same file as "Zed.bin" where names ignore case: it waits for its
  // turn, so that it replaces the earlier one there, as in the package's order.
  entries.push_back(FileEntry("Zed.bin", "first in the package"));
  const std::string zed = testing::NoiseBytes(5 * 1024 * 1024, 9);
  entries.push_back(FileEntry("zed.bin", zed));
  const std::string zip = MakePackage(entries);
  const std::vector<std::string> large = {"late.bin", "other/large.bin"};
  for (const unsigned threads : {1u, 3u}) {
    for (const bool abort : {false, true}) {
      SCOPED_TRACE(std::to_string(threads) + " lane(s)" + (abort ? ", aborted" : ""));
      Opened o(zip);
      o.reader.SetThreadCount(threads);
      std::vector<std::string> order;
      for (int i = 0; i < o.reader.ItemCount(); ++i)
        order.push_back(o.reader.ItemAt(i).StoredName());
      // Beyond the items the lanes see at first.
      ASSERT_GT(std::find(order.begin(), order.end(), "late.bin") - order.begin(), 32);
      bool first = true;
      std::vector<std::string> begun_at_first_news;
      std::vector<std::string> news;
      o.reader.SetOnArchiveItemProgress([&](const ArchiveItem& item, int percent, bool&) {
        if (first) {
          first = false;
          for (const std::string& name : large) {
            if (FileExists(o.Target(name))) begun_at_first_news.push_back(name);
          }
        }
        if (percent == 100) news.push_back(item.StoredName());
      });
      int done = 0;
      o.reader.SetOnArchiveProgress([&](int, bool& answer) { answer = abort && ++done == 3; });
      if (abort) {
        EXPECT_THROW(o.reader.UnpackMatching("*.*", ""), ArchiveError);
        for (const std::string& name : large) EXPECT_FALSE(FileExists(o.Target(name))) << name;
        continue;
      }
      o.reader.UnpackMatching("*.*", "");
      EXPECT_TRUE(o.Failures().empty());
      // One lane has nothing to gain.
      const std::vector<std::string> begun_early =
          threads > 1 ? std::vector<std::string>{"late.bin", "other/large.bin"}
                      : std::vector<std::string>{};
      EXPECT_EQ(begun_at_first_news, begun_early);
      EXPECT_TRUE(ReadWholeFile(o.Target("late.bin")) == late);
      EXPECT_TRUE(ReadWholeFile(o.Target("zed.bin")) == zed);
      EXPECT_EQ(news, order);
    }
  }
}

TEST(ReaderTest, ExistingFilesAreReplacedAndAnUnwritableTargetFailsAlone) {
  Opened o(MakePackage(
      {FileEntry("keep/x.txt", "new"), FileEntry("blocked", "data"), FileEntry("z.txt", "last")}));
  ASSERT_TRUE(CreateDirectories(o.Target("keep")));
  WriteWholeFile(o.Target("keep/x.txt"), "old content");
  ASSERT_TRUE(CreateDirectories(o.Target("blocked")));  // a folder stands in the way
  o.reader.UnpackMatching("*.*", "");
  EXPECT_EQ(ReadWholeFile(o.Target("keep/x.txt")), "new");
  EXPECT_TRUE(DirectoryExists(o.Target("blocked")));
  EXPECT_EQ(ReadWholeFile(o.Target("z.txt")), "last");
  ASSERT_EQ(o.reader.FailedItems().size(), 1u);
  EXPECT_EQ(o.reader.FailedItems()[0].reason, ItemFailure::kCannotWrite);
  EXPECT_FALSE(o.reader.FailedItems()[0].detail.empty());
}

TEST(ReaderTest, Utf8NamesBecomeNativeFileNames) {
  Opened o(MakePackage({FileEntry("J\xC3\xBCrgen/\xC3\xA4.txt", "x"),
                        FileEntry("\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x8E\xB9.txt", "y")}));
  o.reader.UnpackMatching("*.*", "");
  EXPECT_TRUE(o.reader.FailedItems().empty());
  // Read the names back from the file system (UTF-16 on Windows).
  std::vector<std::u8string> names;
  for (const auto& e :
       std::filesystem::recursive_directory_iterator(std::u8string(o.out.begin(), o.out.end()))) {
    names.push_back(
        e.path().lexically_relative(std::u8string(o.out.begin(), o.out.end())).generic_u8string());
  }
  std::sort(names.begin(), names.end());
  const std::vector<std::u8string> want = {u8"J\u00fcrgen", u8"J\u00fcrgen/\u00e4.txt",
                                           u8"\u65e5\u672c", u8"\u65e5\u672c/\U0001F3B9.txt"};
  EXPECT_EQ(names, want);
}

TEST(ReaderTest, DosAttributesOnWindowsAndReadOnlyTargets) {
  PackageEntry ro = FileEntry("ro.txt", "read-only");
  ro.external_attributes = 0x01 | 0x02;  // read-only, hidden; made by DOS (host 0)
  PackageEntry unix_made = FileEntry("unix.txt", "unix");
  unix_made.external_attributes = 0x01;
  unix_made.version_made_by = 0x0314;  // host 3: the low byte is not applied
  Opened o(MakePackage({ro, unix_made, FileEntry("kept.txt", "new")}));
  const bool windows = NativeSeparator() == '\\';
  WriteWholeFile(o.Target("kept.txt"), "old");
  namespace fs = std::filesystem;
  const std::string kept = o.Target("kept.txt");
  if (windows) {
    fs::permissions(std::u8string(kept.begin(), kept.end()), fs::perms::owner_write,
                    fs::perm_options::remove);
  }
  o.reader.UnpackMatching("*.*", "");
  auto writable = [](const std::string& p) {
    return (fs::status(std::u8string(p.begin(), p.end())).permissions() & fs::perms::owner_write) !=
           fs::perms::none;
  };
  EXPECT_EQ(ReadWholeFile(o.Target("ro.txt")), "read-only");
  EXPECT_EQ(writable(o.Target("ro.txt")), !windows);
  EXPECT_TRUE(writable(o.Target("unix.txt")));
  if (windows) {
    // A read-only file that cannot be replaced stays as it was and the item
    // fails; the run goes on. (Wine running as root may replace it anyway.)
    if (ReadWholeFile(kept) == "old") {
      ASSERT_EQ(o.reader.FailedItems().size(), 1u);
      EXPECT_EQ(o.reader.FailedItems()[0].reason, ItemFailure::kCannotWrite);
    } else {
      EXPECT_EQ(ReadWholeFile(kept), "new");
      EXPECT_TRUE(o.reader.FailedItems().empty());
    }
    fs::permissions(std::u8string(kept.begin(), kept.end()), fs::perms::owner_write,
                    fs::perm_options::add);
    const std::string ro_path = o.Target("ro.txt");
    fs::permissions(std::u8string(ro_path.begin(), ro_path.end()), fs::perms::owner_write,
                    fs::perm_options::add);
  } else {
    EXPECT_EQ(ReadWholeFile(kept), "new");
  }
}

TEST(ReaderTest, AFolderThatCannotBeCreatedEndsTheRun) {
  Opened o(MakePackage({FileEntry("f/inner.txt", "x")}));
  WriteWholeFile(o.Target("f"), "a file named like the folder");
  try {
    o.reader.UnpackMatching("*.*", "");
    ADD_FAILURE() << "no error";
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.kind(), ArchiveError::Kind::kIoError);
  }
}

TEST(ReaderTest, BaseDirectoryRules) {
  ScratchDir dir;
  ArchiveReader reader;
  reader.SetBaseDirectory(dir.path() + NativeSeparator());
  EXPECT_EQ(reader.BaseDirectory(), dir.path());
  reader.SetBaseDirectory(dir.path());
  EXPECT_EQ(reader.BaseDirectory(), dir.path());
  try {
    reader.SetBaseDirectory(dir.Join("missing"));
    ADD_FAILURE();
  } catch (const ArchiveError& e) {
    EXPECT_EQ(e.kind(), ArchiveError::Kind::kNoDirectory);
    EXPECT_STREQ(e.what(), "Directory does not exist");
  }
}

TEST(ReaderTest, NameDecoding) {
  // Unicode Path extra: version 1, CRC-32 of the stored name, the UTF-8 name.
  auto unicode_extra = [](const std::string& stored, const std::string& utf8, bool good_crc) {
    std::string x(9, '\0');
    testing::Set16At(x, 0, 0x7075);
    testing::Set16At(x, 2, static_cast<uint16_t>(5 + utf8.size()));
    x[4] = 1;
    testing::Set32At(x, 5, Crc32(0, stored.data(), stored.size()) ^ (good_crc ? 0u : 1u));
    return x + utf8;
  };
  const std::string cp437 = "\x84.txt";         // CP437 a-umlaut, not UTF-8
  const std::string utf8 = "\xC3\xA4.txt";      // a-umlaut in UTF-8
  const std::string o_umlaut = "\xC3\x96.txt";  // O-umlaut in UTF-8
  struct Case {
    const char* name;
    std::string stored;
    bool bit11;
    std::string extra;
    std::string want;
  } cases[] = {
      {"bit 11", utf8, true, "", utf8},
      {"valid UTF-8 without bit 11", utf8, false, "", utf8},
      {"CP437", cp437, false, "", utf8},
      {"CP437 box drawing", "\xC9\xCD\xBB", false, "", "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97"},
      {"Unicode Path extra", cp437, false, unicode_extra(cp437, o_umlaut, true), o_umlaut},
      {"Unicode Path extra, stale CRC", cp437, false, unicode_extra(cp437, o_umlaut, false), utf8},
      {"ASCII", "plain.txt", false, unicode_extra("other", o_umlaut, true), "plain.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PackageEntry e = FileEntry(c.stored, "x");
    e.central_extra = c.extra;
    std::string zip = MakePackage({e});
    const testing::ZipLayout l = testing::Layout(zip);
    uint16_t flags = testing::Get16At(zip, l.central[0] + 8);
    flags = c.bit11 ? (flags | 0x800) : (flags & ~0x800);
    testing::Set16At(zip, l.central[0] + 8, flags);
    Opened o(zip);
    EXPECT_EQ(o.reader.ItemAt(0).StoredName(), c.want);
  }
}

TEST(ReaderTest, NamesWithoutAUtf8MarkAreReadInTheSystemsOemCodePage) {
  // "\u041f\u0440\u0438\u0432\u0435\u0442.txt" as a Russian Windows stores it: code page 866.
  const std::string stored = "\x8F\xE0\xA8\xA2\xA5\xE2.txt";
  // The test run under a Russian Windows locale says so; elsewhere the
  // system's OEM code page, and off Windows always, is 437.
  const bool russian = EnvironmentText("ZIPSETUP_TEST_OEM_CODE_PAGE") == "866";
  const std::string want = russian ? "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82.txt"
                                   : "\xC3\x85\xCE\xB1\xC2\xBF\xC3\xB3\xC3\x91\xCE\x93.txt";
  std::string zip = MakePackage({FileEntry(stored, "x")});
  const size_t flags_at = testing::Layout(zip).central[0] + 8;
  testing::Set16At(zip, flags_at, testing::Get16At(zip, flags_at) & ~0x800);  // no UTF-8 mark
  Opened o(zip);
  EXPECT_EQ(o.reader.ItemAt(0).StoredName(), want);
}

TEST(ReaderTest, VerifyAllChecksEveryItemWithoutWriting) {
  std::string zip = MakePackage(
      {FileEntry("a", "alpha"), FileEntry("b", testing::TextBytes(5000)), FolderEntry("f")});
  const testing::ZipLayout l = testing::Layout(zip);
  zip[l.central[1] + 16] ^= 1;
  Opened o(zip);
  o.reader.VerifyAll();
  ASSERT_EQ(o.reader.FailedItems().size(), 1u);
  EXPECT_EQ(o.reader.FailedItems()[0].stored_name, "b");
  EXPECT_EQ(o.reader.FailedItems()[0].reason, ItemFailure::kCrcMismatch);
  EXPECT_FALSE(FileExists(o.Target("a")));
}

}  // namespace
}  // namespace zipsetup
