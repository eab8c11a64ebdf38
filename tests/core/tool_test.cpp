// The zipsetup contract: output lines, exit status, stub handling, warnings.
#include "tools/tool.h"

#include <gtest/gtest.h>

#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/marker.h"
#include "system/file.h"
#include "system/os_basics.h"

namespace zipsetup {
namespace {

using testing::FileEntry;
using testing::FolderEntry;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::WriteWholeFile;

struct Result {
  int status;
  std::string out;
  std::string err;
};

Result Zipsetup(std::vector<std::string> args) {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = tool::Run(args);
  Result r{status, ::testing::internal::GetCapturedStdout(),
           ::testing::internal::GetCapturedStderr()};
  return r;
}

// A source folder with a manifest, a nested file, an empty folder and a UTF-8 name.
void MakeSource(const ScratchDir& dir) {
  ASSERT_TRUE(CreateDirectories(dir.Join("src/sub/empty")));
  ASSERT_TRUE(CreateDirectories(dir.Join("src/J\xC3\xBCrgen")));
  WriteWholeFile(dir.Join("src/Info.txt"), "Title=Demo\r\nWin32=sub\\app.exe\r\n");
  WriteWholeFile(dir.Join("src/sub/app.exe"), testing::NoiseBytes(5000));
  WriteWholeFile(dir.Join("src/J\xC3\xBCrgen/\xC3\xA4.txt"), "umlaut");
}

TEST(ToolTest, BuildListExtractVerify) {
  ScratchDir dir;
  MakeSource(dir);
  const std::string pkg = dir.Join("Setup.dat");
  Result r = Zipsetup({"build", dir.Join("src"), "-o", pkg});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string first = ReadWholeFile(pkg);
  r = Zipsetup({"build", "--password", testing::kTestPassword, dir.Join("src"), "-o", pkg});
  EXPECT_EQ(ReadWholeFile(pkg), first) << "not reproducible";

  r = Zipsetup({"list", pkg});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "f\t31\tInfo.txt\n"
            "d\t0\tJ\xC3\xBCrgen/\n"
            "f\t6\tJ\xC3\xBCrgen/\xC3\xA4.txt\n"
            "d\t0\tsub/\n"
            "f\t5000\tsub/app.exe\n"
            "d\t0\tsub/empty/\n");

  r = Zipsetup({"extract", "--exclude", "info.txt", pkg, dir.Join("out/new")});
  EXPECT_EQ(r.status, 0) << r.err;
  const char s = NativeSeparator();
  EXPECT_FALSE(FileExists(dir.Join("out/new/Info.txt")));
  EXPECT_EQ(ReadWholeFile(dir.Join("out/new") + s + "J\xC3\xBCrgen" + s + "\xC3\xA4.txt"),
            "umlaut");
  EXPECT_TRUE(DirectoryExists(dir.Join("out/new") + s + "sub" + s + "empty"));

  r = Zipsetup({"verify", pkg});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
}

TEST(ToolTest, FailedItemsAreOneLineEachWithStatus1) {
  ScratchDir dir;
  std::string zip = testing::MakePackage({FileEntry("a.txt", "alpha"), FileEntry("b.txt", "beta")});
  zip[testing::Layout(zip).central[1] + 16] ^= 1;
  WriteWholeFile(dir.Join("p.zip"), zip);
  for (const char* command : {"verify", "extract"}) {
    SCOPED_TRACE(command);
    std::vector<std::string> args = {command, dir.Join("p.zip")};
    if (std::string(command) == "extract") args.push_back(dir.Join("out"));
    const Result r = Zipsetup(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "failed\tb.txt\tCRC mismatch\n");
  }
  EXPECT_EQ(ReadWholeFile(dir.Join("out/a.txt")), "alpha");
  EXPECT_FALSE(FileExists(dir.Join("out/b.txt")));
  const Result r = Zipsetup({"verify", "--password", "wrong", dir.Join("p.zip")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "failed\ta.txt\twrong password\nfailed\tb.txt\twrong password\n");
}

TEST(ToolTest, SelfContainedSetupWithStub) {
  ScratchDir dir;
  MakeSource(dir);
  const std::string marker(PackageMarker());
  const std::string stub = "MZ stub program " + marker + std::string(100, 's');
  WriteWholeFile(dir.Join("stub.exe"), stub);
  Result r = Zipsetup({"build", "--stub", dir.Join("stub.exe"), dir.Join("src"), "-o",
                       dir.Join("MyApp-Setup.exe")});
  ASSERT_EQ(r.status, 0) << r.err;
  Zipsetup({"build", dir.Join("src"), "-o", dir.Join("plain.dat")});
  EXPECT_EQ(ReadWholeFile(dir.Join("MyApp-Setup.exe")),
            stub + marker + ReadWholeFile(dir.Join("plain.dat")));
  r = Zipsetup({"list", dir.Join("MyApp-Setup.exe")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Zipsetup({"list", dir.Join("plain.dat")}).out);
  r = Zipsetup({"verify", dir.Join("MyApp-Setup.exe")});
  EXPECT_EQ(r.status, 0) << r.err;

  for (const std::string& bad : {std::string("no marker"), stub + marker}) {
    WriteWholeFile(dir.Join("bad.exe"), bad);
    r = Zipsetup(
        {"build", "--stub", dir.Join("bad.exe"), dir.Join("src"), "-o", dir.Join("x.exe")});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find(dir.Join("bad.exe")), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir.Join("x.exe")));
  }
}

TEST(ToolTest, RebuildIntoTheSourceFolderSkipsItsOwnOutput) {
  ScratchDir dir;
  MakeSource(dir);
  const std::string out = dir.Join("src/Setup.dat");
  ASSERT_EQ(Zipsetup({"build", dir.Join("src"), "-o", out}).status, 0);
  const std::string first = ReadWholeFile(out);
  ASSERT_EQ(Zipsetup({"build", dir.Join("src"), "-o", out}).status, 0);
  EXPECT_EQ(ReadWholeFile(out), first);
  EXPECT_EQ(Zipsetup({"list", out}).out.find("Setup.dat"), std::string::npos);
}

TEST(ToolTest, BuildWarnsAboutTheManifestWithoutFailing) {
  struct Case {
    const char* name;
    const char* manifest;  // null: no Info.txt
    const char* warning;   // part of the one expected warning, null: none
  } cases[] = {
      {"good", "Title=T\nWin32=app.exe\nWin64=x64\\APP.exe", nullptr},
      {"missing", nullptr, "no Info.txt"},
      {"no title", "Version=1", "has no Title"},
      {"missing Win32 file", "Title=T\nWin32=nothere.exe", "Win32=nothere.exe"},
      {"missing Win64 file", "Title=T\nWin64=x64\\gone.exe", "Win64=x64\\gone.exe"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(CreateDirectories(dir.Join("src/x64")));
    WriteWholeFile(dir.Join("src/app.exe"), "32");
    WriteWholeFile(dir.Join("src/x64/app.exe"), "64");
    if (c.manifest) WriteWholeFile(dir.Join("src/Info.txt"), c.manifest);
    const Result r = Zipsetup({"build", dir.Join("src"), "-o", dir.Join("p.dat")});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(FileExists(dir.Join("p.dat")));
    if (c.warning) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(ToolTest, BadCommandLinesAndUnopenablePackagesGiveStatus2) {
  ScratchDir dir;
  WriteWholeFile(dir.Join("text.txt"), "not a package");
  WriteWholeFile(dir.Join("empty.dat"), "");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"list"},
      {"list", "a", "b"},
      {"list", "--exclude", "x", dir.Join("text.txt")},
      {"extract", dir.Join("text.txt")},
      {"build", dir.path()},
      {"build", dir.path(), "-o"},
      {"verify", "--bogus", dir.Join("text.txt")},
      {"list", dir.Join("missing.dat")},
      {"list", dir.Join("text.txt")},
      {"verify", dir.Join("empty.dat")},
      {"extract", dir.Join("text.txt"), dir.Join("out")},
      {"build", dir.Join("missing"), "-o", dir.Join("o.dat")},
  };
  for (const auto& args : cases) {
    std::string joined;
    for (const auto& a : args) joined += a + " ";
    SCOPED_TRACE(joined);
    const Result r = Zipsetup(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(r.err.rfind("zipsetup: ", 0), 0u) << r.err;
  }
  const Result r = Zipsetup({"list", dir.Join("missing.dat")});
  EXPECT_EQ(r.err, "zipsetup: " + dir.Join("missing.dat") + ": File not found\n");
}

}  // namespace
}  // namespace zipsetup
