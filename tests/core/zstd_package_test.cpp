// Zstandard entries (ZIP method 93): what the writer makes of each kind of
// content, the reader's way back on every lane count, and the frames the
// reader refuses (made with the library itself, put in place of an entry's
// stored data).
#include <gtest/gtest.h>
#include <zstd.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/archive_reader.h"
#include "package/item_decoder.h"
#include "package/zip_crypto.h"
#include "package/zip_directory.h"
#include "system/file.h"
#include "system/os_basics.h"

namespace zipsetup {
namespace {

using testing::FileEntry;
using testing::FolderEntry;
using testing::kTestPassword;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::WriteWholeFile;

constexpr uint16_t kZstd = 93;

std::string Package(std::vector<PackageEntry> entries, PackageCompression compression,
                    int level = 0, const std::string& password = kTestPassword) {
  PackageOptions options;
  options.password = password;
  options.compression = compression;
  options.level = level;
  return PackageBytes(std::move(entries), options);
}

// Bytes of four bits' entropy each: zstd halves them, so the frame of a few
// MiB is larger than what the writer keeps from its first pass and the entry
// is compressed a second time while it is written.
std::string HalfNoise(size_t size) {
  std::string bytes = testing::NoiseBytes(size, 5);
  for (char& c : bytes) c = static_cast<char>(c & 0x0F);
  return bytes;
}

struct Opened {
  ScratchDir dir;
  ArchiveReader reader;
  std::string out;
  explicit Opened(const std::string& bytes, const std::string& password = kTestPassword) {
    WriteWholeFile(dir.Join("Setup.dat"), bytes);
    out = dir.Join("out");
    EXPECT_TRUE(CreateDirectories(out));
    reader.SetPassword(password);
    reader.SetFileName(dir.Join("Setup.dat"), 0);
    reader.SetBaseDirectory(out);
  }
  std::string Target(const std::string& name) const { return out + NativeSeparator() + name; }
  int Method(const std::string& name) const {
    const std::optional<int> index = reader.IndexOfItem(name);
    return index ? reader.ItemAt(*index).method : -1;
  }
};

TEST(ZstdPackageTest, EveryKindOfContentComesBackOnEveryLaneCount) {
  struct Content {
    const char* name;
    std::string data;
    uint16_t method;  // what the writer is to choose
  } contents[] = {
      {"empty.txt", "", 0},
      {"one.txt", "x", 0},  // a frame would be larger than the byte
      {"text.txt", testing::TextBytes(300 * 1024), kZstd},
      {"half.bin", HalfNoise(3 * 1024 * 1024), kZstd},
      {"noise.ogg", testing::NoiseBytes(200 * 1024, 9), 0},
  };
  for (const std::string& password : {std::string(kTestPassword), std::string()}) {
    std::vector<PackageEntry> entries = {FolderEntry("sub")};
    for (const Content& c : contents) entries.push_back(FileEntry(c.name, c.data));
    const std::string zip = Package(entries, PackageCompression::kZstd, 0, password);
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE((password.empty() ? "plain, " : "encrypted, ") + std::to_string(threads) +
                   " lane(s)");
      Opened o(zip, password);
      o.reader.SetThreadCount(threads);
      o.reader.VerifyAll();
      o.reader.UnpackMatching("*.*", "");
      EXPECT_TRUE(o.reader.FailedItems().empty()) << o.reader.FailedItems()[0].stored_name;
      for (const Content& c : contents) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(o.Method(c.name), c.method);
        EXPECT_TRUE(ReadWholeFile(o.Target(c.name)) == c.data);
      }
      std::string stream;
      o.reader.UnpackItemToStream("text.txt", stream);
      EXPECT_TRUE(stream == contents[2].data);
    }
  }
}

TEST(ZstdPackageTest, CompressionsAndLevelsGiveTheirMethodsReproducibly) {
  const std::vector<PackageEntry> entries = {FileEntry("a.txt", testing::TextBytes(200 * 1024)),
                                             FileEntry("b.bin", HalfNoise(64 * 1024))};
  struct Case {
    PackageCompression compression;
    int level;
    uint16_t method;
  } cases[] = {
      {PackageCompression::kZstd, 0, kZstd},  {PackageCompression::kZstd, 1, kZstd},
      {PackageCompression::kZstd, 19, kZstd}, {PackageCompression::kDeflate, 0, 8},
      {PackageCompression::kDeflate, 9, 8},   {PackageCompression::kStore, 0, 0},
  };
  std::vector<std::string> packages;
  for (const Case& c : cases) {
    SCOPED_TRACE("method " + std::to_string(c.method) + " level " + std::to_string(c.level));
    const std::string zip = Package(entries, c.compression, c.level);
    EXPECT_TRUE(zip == Package(entries, c.compression, c.level)) << "not reproducible";
    packages.push_back(zip);
    Opened o(zip);
    for (const PackageEntry& e : entries) EXPECT_EQ(o.Method(e.name), c.method);
    o.reader.VerifyAll();
    EXPECT_TRUE(o.reader.FailedItems().empty());
  }
  EXPECT_TRUE(packages[1] != packages[2]);            // the level reaches the library
  EXPECT_LT(packages[0].size(), packages[3].size());  // zstd's default packs tighter than deflate's
}

TEST(ZstdPackageTest, LargeEntriesAskForAFourMiBWindowAndTheReaderSeesIt) {
  // Above 4 MiB of content the highest levels would take an 8 MiB window; the
  // writer stops at 4 MiB, so a setup decodes twice as many such entries in
  // the same memory. The reader learns an entry's window from its frame's
  // header, through the encryption, before the entry goes to a lane.
  const std::string large = testing::TextBytes(6 * 1024 * 1024);
  const std::string small = testing::TextBytes(100 * 1024);
  for (const int level : {17, 3}) {
    SCOPED_TRACE("level " + std::to_string(level));
    const std::string zip = Package({FileEntry("large.txt", large), FileEntry("small.txt", small)},
                                    PackageCompression::kZstd, level);
    ScratchDir dir;
    WriteWholeFile(dir.Join("Setup.dat"), zip);
    File file = File::Open(dir.Join("Setup.dat"), File::Mode::kRead);
    const ArchiveDirectory archive =
        ReadArchiveDirectory(file, static_cast<int64_t>(zip.size()), 0);
    ASSERT_EQ(archive.items.size(), 2u);
    const ZipCryptoKeys keys(kTestPassword);
    // Level 3 picks 2 MiB for itself; a frame of one segment (the small
    // entry) asks for its content's size.
    EXPECT_EQ(ZstdWindowOf(file, archive, archive.items[0], keys),
              level == 17 ? 4 * 1024 * 1024 : 2 * 1024 * 1024);
    EXPECT_EQ(ZstdWindowOf(file, archive, archive.items[1], keys), 100 * 1024);
    // The wrong password: the check byte refuses it before a header is read.
    EXPECT_EQ(ZstdWindowOf(file, archive, archive.items[0], ZipCryptoKeys("wrong")), std::nullopt);
    Opened o(zip);
    o.reader.SetThreadCount(3);
    o.reader.UnpackMatching("*.*", "");
    EXPECT_TRUE(o.reader.FailedItems().empty());
    EXPECT_TRUE(ReadWholeFile(o.Target("large.txt")) == large);
  }
}

// A zstd frame of `content` made by the library: `configure` sets the
// compression context's parameters; `streamed` leaves the content size out of
// the library's view, so the window stays what the parameters say.
std::string Frame(const std::string& content, const std::function<void(ZSTD_CCtx*)>& configure = {},
                  bool streamed = false) {
  ZSTD_CCtx* cctx = ZSTD_createCCtx();
  if (configure) configure(cctx);
  std::string frame(ZSTD_compressBound(content.size()) + 64, '\0');
  ZSTD_outBuffer out{frame.data(), frame.size(), 0};
  ZSTD_inBuffer in{content.data(), content.size(), 0};
  if (streamed) ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_flush);
  const size_t left = ZSTD_compressStream2(cctx, &out, &in, ZSTD_e_end);
  EXPECT_EQ(left, 0u) << ZSTD_getErrorName(left);
  ZSTD_freeCCtx(cctx);
  frame.resize(out.pos);
  return frame;
}

void Set(ZSTD_CCtx* cctx, ZSTD_cParameter parameter, int value) {
  const size_t rc = ZSTD_CCtx_setParameter(cctx, parameter, value);
  EXPECT_FALSE(ZSTD_isError(rc)) << ZSTD_getErrorName(rc);
}

// The frame with a one-byte dictionary id put into its header.
std::string WithDictionaryId(std::string frame) {
  const unsigned char descriptor = static_cast<unsigned char>(frame[4]);
  EXPECT_EQ(descriptor & 3, 0) << "already has one";
  const bool single_segment = (descriptor & 0x20) != 0;
  frame[4] = static_cast<char>(descriptor | 1);
  frame.insert(single_segment ? 5 : 6, 1, '\x2A');
  return frame;
}

TEST(ZstdPackageTest, DamagedFramesFailTheItemAsDamaged) {
  const std::string content = testing::TextBytes(50000);
  const std::string with_checksum =
      Frame(content, [](ZSTD_CCtx* c) { Set(c, ZSTD_c_checksumFlag, 1); });
  std::string bad_checksum = with_checksum;
  bad_checksum.back() ^= 0x01;
  std::string bad_magic = with_checksum;
  bad_magic[0] ^= 0x01;
  struct Case {
    const char* name;
    std::string stored;        // the entry's data, in place of the writer's
    std::string content;       // what the central directory says the entry holds
    std::optional<int> delta;  // changes the recorded size
    bool damaged;
  } cases[] = {
      {"intact, with a checksum", with_checksum, content, {}, false},
      {"a frame of 8 MiB window, streamed",
       Frame(
           content, [](ZSTD_CCtx* c) { Set(c, ZSTD_c_windowLog, 23); }, true),
       content,
       {},
       false},
      {"wrong checksum", bad_checksum, content, {}, true},
      {"not a frame", bad_magic, content, {}, true},
      {"frame cut short", with_checksum.substr(0, with_checksum.size() / 2), content, {}, true},
      {"frame longer than the recorded size", with_checksum, content, -1, true},
      {"frame shorter than the recorded size", with_checksum, content, 1, true},
      {"bytes after the frame", with_checksum + "junk", content, {}, true},
      {"two frames", with_checksum + with_checksum, content + content, {}, true},
      {"a dictionary id", WithDictionaryId(Frame(content)), content, {}, true},
      {"a window of 16 MiB",
       Frame(
           content, [](ZSTD_CCtx* c) { Set(c, ZSTD_c_windowLog, 24); }, true),
       content,
       {},
       true},
      {"empty stored data", "", content, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Stored as given under a method the writer does not know, then named
    // zstd in both headers; the writer encrypts it like any entry's data.
    PackageEntry e = FileEntry("z.bin", c.stored);
    e.method = 0x7777;
    // The check byte of its encryption header then comes from the time, not
    // from the CRC that is put in below.
    e.data_descriptor = true;
    std::string zip = Package({FileEntry("a.txt", "first"), e}, PackageCompression::kZstd);
    const testing::ZipLayout layout = testing::Layout(zip);
    testing::Set16At(zip, layout.central[1] + 10, kZstd);
    testing::Set16At(zip, layout.local[1] + 8, kZstd);
    // The CRC and size of the content the frame is meant to hold.
    const uint32_t crc = Crc32(0, c.content.data(), c.content.size());
    const uint32_t size = static_cast<uint32_t>(c.content.size() + c.delta.value_or(0));
    testing::Set32At(zip, layout.central[1] + 16, crc);
    testing::Set32At(zip, layout.central[1] + 24, size);
    Opened o(zip);
    for (const unsigned threads : {1u, 2u}) {
      o.reader.SetThreadCount(threads);
      const size_t failed_before = o.reader.FailedItems().size();
      o.reader.UnpackMatching("*.*", "");
      const std::vector<FailedItem>& failed = o.reader.FailedItems();
      EXPECT_EQ(ReadWholeFile(o.Target("a.txt")), "first");
      if (!c.damaged) {
        EXPECT_EQ(failed.size(), failed_before);
        EXPECT_TRUE(ReadWholeFile(o.Target("z.bin")) == c.content);
        continue;
      }
      ASSERT_EQ(failed.size(), failed_before + 1);
      EXPECT_EQ(failed.back().stored_name, "z.bin");
      EXPECT_EQ(failed.back().reason, ItemFailure::kDataError)
          << ItemFailureText(failed.back().reason);
      EXPECT_FALSE(FileExists(o.Target("z.bin")));
    }
  }
}

}  // namespace
}  // namespace zipsetup
