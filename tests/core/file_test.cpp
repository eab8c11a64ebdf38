#include "system/file.h"

#include <gtest/gtest.h>

#include <string>

#include "core/test_util.h"

namespace zipsetup {
namespace {

using testing::ScratchDir;

// Opening throws a FileError whose kind a caller can decide by, and whose
// text names the path.
TEST(FileFailureTest, OpeningSaysWhatKindOfFailureItMet) {
  ScratchDir scratch;
  const std::string existing = scratch.Join("a.txt");
  testing::WriteWholeFile(existing, "abc");
  struct Case {
    std::string path;
    File::Mode mode;
    FileFault kind;
    const char* text_start;
  } cases[] = {
      {scratch.Join("missing.txt"), File::Mode::kRead, FileFault::kNotFound, "cannot open \""},
      {scratch.Join("no folder/b.txt"), File::Mode::kCreateOrTruncate, FileFault::kNotFound,
       "cannot create \""},
      {existing, File::Mode::kCreateExclusive, FileFault::kAlreadyExists, "cannot create \""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      File::Open(c.path, c.mode);
      ADD_FAILURE() << "opened";
    } catch (const FileError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_NE(error.code(), 0);
      EXPECT_TRUE(std::string(error.what()).starts_with(c.text_start + c.path + "\": "))
          << error.what();
    }
  }
}

TEST(FileFailureTest, CallsOnAnOpenFileReturnTheirFailure) {
  ScratchDir scratch;
  const std::string path = scratch.Join("a.txt");
  testing::WriteWholeFile(path, "abc");
  File file = File::Open(path, File::Mode::kRead);
  const FileResult<int64_t> size = file.Size();
  ASSERT_TRUE(size);
  EXPECT_EQ(size.value(), 3);
  char bytes[4] = {};
  EXPECT_TRUE(file.ReadAt(0, bytes, 3));
  EXPECT_EQ(std::string(bytes, 3), "abc");
  // A short read fails, as one past the end does, naming the file.
  const FileStatus short_read = file.ReadAt(1, bytes, 3);
  ASSERT_FALSE(short_read);
  EXPECT_EQ(short_read.failure().kind, FileFault::kOther);
  EXPECT_TRUE(short_read.failure().text.starts_with("cannot read \"" + path + "\": "))
      << short_read.failure().text;
  EXPECT_THROW(short_read.ThrowIfFailed(), FileError);
  // At the end, a read gives 0 bytes and succeeds.
  ASSERT_TRUE(file.Seek(3));
  const FileResult<size_t> at_end = file.Read(bytes, sizeof bytes);
  ASSERT_TRUE(at_end);
  EXPECT_EQ(at_end.value(), 0u);
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(file.Close()) << "closing a closed file has nothing to report";
}

TEST(FileFailureTest, AFullDiskIsToldApart) {
  // Linux's device that is always full; other systems leave the case out.
  if (!FileExists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
  File file = File::Open("/dev/full", File::Mode::kAppend);
  const FileStatus written = file.Write("abc", 3);
  ASSERT_FALSE(written);
  EXPECT_EQ(written.failure().kind, FileFault::kDiskFull);
  EXPECT_TRUE(written.failure().text.starts_with("cannot write \"/dev/full\": "))
      << written.failure().text;
  try {
    written.ThrowIfFailed();
    ADD_FAILURE() << "no throw";
  } catch (const FileError& error) {
    EXPECT_EQ(error.kind(), FileFault::kDiskFull);
    EXPECT_EQ(error.what(), written.failure().text);
  }
}

// Each temporary file is a new one of its own, reads back what was written,
// and leaves nothing behind once closed.
TEST(TemporaryFileTest, IsNewReadableAndGoneWhenClosed) {
  File a = File::CreateTemporary();
  File b = File::CreateTemporary();
  ASSERT_TRUE(a.IsOpen() && b.IsOpen());
  EXPECT_NE(a.path(), b.path());
  const std::string path = a.path();
  ASSERT_TRUE(a.Write("temporary", 9));
  ASSERT_TRUE(b.Write("other", 5));
  ASSERT_TRUE(a.Seek(2));
  char back[16] = {};
  const FileResult<size_t> got = a.Read(back, sizeof back);
  ASSERT_TRUE(got);
  EXPECT_EQ(std::string(back, got.value()), "mporary");
  EXPECT_TRUE(a.Close());
  EXPECT_FALSE(FileExists(path));
}

TEST(FileRemovalTest, RemovalsSayHowTheyEnded) {
  ScratchDir scratch;
  const std::string file = scratch.Join("a.txt");
  const std::string folder = scratch.Join("full");
  testing::WriteWholeFile(file, "a");
  ASSERT_TRUE(CreateDirectories(folder));
  testing::WriteWholeFile(scratch.Join("full/b.txt"), "b");

  EXPECT_EQ(DeleteFileAt(file), Removal::kRemoved);
  EXPECT_EQ(DeleteFileAt(file), Removal::kMissing);
  EXPECT_EQ(RemoveEmptyDirectory(folder), Removal::kNotEmpty);
  EXPECT_EQ(DeleteFolderContents(scratch.Join("missing")), Removal::kMissing);
  EXPECT_EQ(DeleteFolderContents(folder), Removal::kRemoved);
  EXPECT_EQ(RemoveEmptyDirectory(folder), Removal::kRemoved);
  EXPECT_FALSE(DirectoryExists(folder));
}

}  // namespace
}  // namespace zipsetup
