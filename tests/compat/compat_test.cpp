// Compatibility both ways with Info-ZIP zip/unzip and 7-Zip (Linux only):
// what `zipsetup build` writes extracts to exactly the source tree with
// `7z x -p` (zstd, the default, and deflate) and `unzip -P` (deflate); what `zip -P` and `7z a
// -tzip -mem=ZipCrypto` write opens and extracts with the installer's reader and with zipsetup.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/archive_reader.h"
#include "system/file.h"
#include "tools/tool.h"

namespace fs = std::filesystem;

namespace zipsetup {
namespace {

using testing::kTestPassword;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::WriteWholeFile;

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& command) {
  const int rc = std::system(("(" + command + ") >/dev/null 2>&1").c_str());
  return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Relative path -> content ("/" for folders), and file times.
struct Tree {
  std::map<std::string, std::string> entries;
  std::map<std::string, int64_t> times;
  bool operator==(const Tree& o) const { return entries == o.entries; }
};

Tree TreeOf(const std::string& root) {
  Tree t;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::u8string rel = e.path().lexically_relative(root).generic_u8string();
    const std::string name(rel.begin(), rel.end());
    if (e.is_directory()) {
      t.entries[name] = "/";
    } else {
      t.entries[name] = ReadWholeFile(e.path().string());
      t.times[name] = std::chrono::duration_cast<std::chrono::seconds>(
                          std::chrono::file_clock::to_sys(e.last_write_time()).time_since_epoch())
                          .count();
    }
  }
  return t;
}

// A small application: a manifest, a big incompressible binary, a big text,
// an empty file, an empty folder and UTF-8 names.
void MakeSource(const std::string& src) {
  ASSERT_TRUE(CreateDirectories(src + "/bin/plugins"));
  ASSERT_TRUE(CreateDirectories(src + "/empty"));
  ASSERT_TRUE(CreateDirectories(src + "/J\xC3\xBCrgen"));
  WriteWholeFile(src + "/Info.txt", "Title=Compat\r\nWin64=bin\\app.exe\r\n");
  WriteWholeFile(src + "/bin/app.exe", testing::NoiseBytes(700 * 1024, 7));
  WriteWholeFile(src + "/bin/plugins/notes.txt", testing::TextBytes(900 * 1024));
  WriteWholeFile(src + "/bin/zero.dat", "");
  WriteWholeFile(src + "/J\xC3\xBCrgen/\xC3\xA4.txt", "umlaut\n");
  int64_t t = 1600000000;
  for (const auto& e : fs::recursive_directory_iterator(src)) {
    if (e.is_regular_file()) {
      fs::last_write_time(e.path(), std::chrono::file_clock::from_sys(
                                        std::chrono::sys_seconds(std::chrono::seconds(t += 7))));
    }
  }
}

class CompatTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"zip", "unzip", "7z"}) {
      if (!Have(tool)) GTEST_SKIP() << tool << " is not installed (scripts/deps)";
    }
    src_ = dir_.Join("src");
    MakeSource(src_);
  }
  ScratchDir dir_;
  std::string src_;
};

// The methods of the entries as 7z lists them ("ZipCrypto zstd", ...), one a line.
std::string MethodsBy7z(const std::string& pkg, const std::string& listing) {
  Shell("7z l -slt -p" + std::string(kTestPassword) + " " + pkg + " > " + listing);
  std::string methods;
  const std::string text = ReadWholeFile(listing);
  for (size_t at = text.find("Method = "); at != std::string::npos;
       at = text.find("Method = ", at + 1)) {
    methods += text.substr(at + 9, text.find('\n', at) - at - 9) + "\n";
  }
  return methods;
}

// The default build (zstd) extracts with 7z; one built with --compression
// deflate with unzip too. Both byte for byte, with their times.
TEST_F(CompatTest, ZipsetupBuildExtractsWithUnzipAnd7z) {
  const std::string pw = kTestPassword;
  struct Case {
    const char* name;
    std::vector<std::string> options;  // of the build
    const char* method;                // what 7z says the compressed entries are
    const char* extractor;             // "unzip" or "7z"
  } cases[] = {
      {"zstd (default), 7z x -p", {}, "ZipCrypto zstd", "7z"},
      {"zstd level 19, 7z x -p", {"--level", "19"}, "ZipCrypto zstd", "7z"},
      {"deflate, unzip -P", {"--compression", "deflate"}, "ZipCrypto Deflate", "unzip"},
      {"deflate, 7z x -p", {"--compression", "deflate"}, "ZipCrypto Deflate", "7z"},
  };
  const Tree want = TreeOf(src_);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string pkg = dir_.Join("Setup" + std::to_string(n) + ".dat");
    const std::string out = dir_.Join("out" + std::to_string(n++));
    std::vector<std::string> args = {"build", "--package-only", "--password", pw};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {src_, "-o", pkg});
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(tool::Run(args), 0);
    ::testing::internal::GetCapturedStdout();
    // The text deflates and the noise does not: one entry of each kind.
    const std::string methods = MethodsBy7z(pkg, out + ".txt");
    EXPECT_NE(methods.find(std::string(c.method) + "\n"), std::string::npos) << methods;
    EXPECT_NE(methods.find("ZipCrypto Store\n"), std::string::npos) << methods;
    const std::string command = std::string(c.extractor) == "unzip"
                                    ? "unzip -P " + pw + " " + pkg + " -d " + out
                                    : "7z x -p" + pw + " -o" + out + " " + pkg;
    ASSERT_EQ(Shell(command), 0) << command;
    const Tree got = TreeOf(out);
    EXPECT_TRUE(got == want);
    EXPECT_EQ(got.times, want.times);  // UTC times through the 0x5455 extra
  }
}

TEST_F(CompatTest, PackagesOfZipAnd7zExtractWithOurReader) {
  const std::string pw = kTestPassword;
  struct Case {
    const char* name;
    std::string command;  // run inside the source folder
    bool times;           // does the tool keep exact file times
  } cases[] = {
      {"zip -P (deflated)", "zip -q -r -P " + pw + " ../p.zip .", true},
      {"zip -P -0 (stored)", "zip -q -r -0 -P " + pw + " ../p.zip .", true},
      {"zip -P to a pipe (data descriptors)", "zip -q -r -P " + pw + " - . | cat > ../p.zip", true},
      {"7z ZipCrypto", "7z a -tzip -mem=ZipCrypto -p" + pw + " ../p.zip .", true},
      {"7z ZipCrypto stored", "7z a -tzip -mm=Copy -mem=ZipCrypto -p" + pw + " ../p.zip .", true},
      {"7z ZipCrypto -mx=9", "7z a -tzip -mx=9 -mem=ZipCrypto -p" + pw + " ../p.zip .", true},
  };
  const Tree want = TreeOf(src_);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileAt(dir_.Join("p.zip"));
    ASSERT_EQ(Shell("cd " + src_ + " && " + c.command), 0) << c.command;

    // The installer's reader, as the window drives it.
    ScratchDir out;
    ArchiveReader reader;
    reader.SetPassword(pw);
    reader.SetFileName(dir_.Join("p.zip"));
    reader.SetBaseDirectory(out.path());
    std::vector<int> progress;
    reader.SetOnArchiveProgress([&](int p, bool&) { progress.push_back(p); });
    reader.UnpackMatching("*.*", "");
    for (const FailedItem& f : reader.FailedItems()) {
      ADD_FAILURE() << f.stored_name << ": " << ItemFailureText(f.reason);
    }
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), 100);
    Tree got = TreeOf(out.path());
    EXPECT_TRUE(got == want);
    if (c.times) {
      EXPECT_EQ(got.times, want.times);
    }
    std::string manifest;
    reader.UnpackItemToStream("Info.txt", manifest);
    EXPECT_EQ(manifest, ReadWholeFile(src_ + "/Info.txt"));

    // And zipsetup extract / verify.
    ::testing::internal::CaptureStderr();
    const int extract = tool::Run({"extract", "--password", pw, dir_.Join("p.zip"), out.Join("z")});
    const int verify = tool::Run({"verify", "--password", pw, dir_.Join("p.zip")});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(extract, 0) << err;
    EXPECT_EQ(verify, 0) << err;
    EXPECT_TRUE(TreeOf(out.Join("z")) == want);
  }
}

}  // namespace
}  // namespace zipsetup
