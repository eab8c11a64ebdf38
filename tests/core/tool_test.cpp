// The zipsetup contract: output lines, exit status, stub handling, what build
// refuses and what verify checks.
#include "tools/tool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "build_settings.h"
#include "core/pe_fixtures.h"
#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/manifest.h"
#include "package/marker.h"
#include "package/pe_resources.h"
#include "system/file.h"
#include "system/os_basics.h"
#include "system/path.h"
#include "system/text.h"
#include "tools/kit.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <share.h>
#else
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zipsetup {
namespace {

namespace fs = std::filesystem;
using testing::FileEntry;
using testing::FolderEntry;
using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::WriteWholeFile;

#ifdef _WIN32
// Holds the file open without sharing while it lives: nobody else can read it.
class UnreadableFile {
 public:
  explicit UnreadableFile(const std::string& path)
      : fd_(_sopen(path.c_str(), _O_RDONLY | _O_BINARY, _SH_DENYRW)) {}
  ~UnreadableFile() {
    if (fd_ >= 0) _close(fd_);
  }
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

 private:
  int fd_;
};

bool MakeFifo(const std::string&) { return false; }
#else
// Takes every permission from the file while it lives, and from this thread
// the capabilities with which root reads past them.
class UnreadableFile {
 public:
  explicit UnreadableFile(const std::string& path) : path_(path) {
    chmod(path.c_str(), 0);
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    lowered_ = syscall(SYS_capget, &header_, saved_) == 0;
    if (lowered_) {
      __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
      lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
      lowered_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
  }
  ~UnreadableFile() {
    if (lowered_) syscall(SYS_capset, &header_, saved_);
    chmod(path_.c_str(), 0644);
  }
  UnreadableFile(const UnreadableFile&) = delete;
  UnreadableFile& operator=(const UnreadableFile&) = delete;

 private:
  std::string path_;
  __user_cap_header_struct header_{};
  __user_cap_data_struct saved_[2]{};
  bool lowered_ = false;
};

bool MakeFifo(const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }
#endif

fs::path P(const std::string& utf8) { return fs::path(std::u8string(utf8.begin(), utf8.end())); }

// `folder` and a relative name written with "/", in the platform's form.
std::string Under(const std::string& folder, std::string_view relative) {
  std::string path = folder;
  path += NativeSeparator();
  for (const char c : relative) path += c == '/' ? NativeSeparator() : c;
  return path;
}

std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// A failed line: its name field and a part of its reason.
struct Failed {
  std::string name;
  std::string reason_part;
};

// `err` is exactly one failed line for each of `want`, in that order, beside
// any advice about the manifest.
void ExpectFailedLines(const std::string& err, const std::vector<Failed>& want) {
  std::vector<std::string> lines = LinesOf(err);
  std::erase_if(lines,
                [](const std::string& line) { return line.starts_with("zipsetup: warning: "); });
  ASSERT_EQ(lines.size(), want.size()) << err;
  for (size_t i = 0; i < want.size(); ++i) {
    const std::string head = "failed\t" + want[i].name + "\t";
    EXPECT_EQ(lines[i].rfind(head, 0), 0u) << lines[i] << "\nwanted: " << head;
    EXPECT_NE(lines[i].find(want[i].reason_part, head.size()), std::string::npos)
        << lines[i] << "\nwanted in the reason: " << want[i].reason_part;
  }
}

struct Result {
  int status;
  std::string out;
  std::string err;
};

// Runs the tool as if its executable were `executable`; by default one whose
// place is unknown, so that no kit of this machine takes part.
Result Zipsetup(std::vector<std::string> args, const std::string& executable = "") {
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  const int status = tool::Run(args, executable);
  Result r{status, ::testing::internal::GetCapturedStdout(),
           ::testing::internal::GetCapturedStderr()};
  return r;
}

// A source folder with a manifest, a nested file, an empty folder and a UTF-8 name.
void MakeSource(const ScratchDir& dir) {
  ASSERT_TRUE(CreateDirectories(dir.Join("src/sub/empty")));
  ASSERT_TRUE(CreateDirectories(dir.Join("src/J\xC3\xBCrgen")));
  WriteWholeFile(dir.Join("src/Info.txt"), "Title=Demo\r\nVersion=1\r\nWin32=sub\\app.exe\r\n");
  WriteWholeFile(dir.Join("src/sub/app.exe"), testing::NoiseBytes(5000));
  WriteWholeFile(dir.Join("src/J\xC3\xBCrgen/\xC3\xA4.txt"), "umlaut");
}

TEST(ToolTest, BuildListExtractVerify) {
  ScratchDir dir;
  MakeSource(dir);
  const std::string pkg = dir.Join("Setup.dat");
  Result r = Zipsetup({"build", "--package-only", "--no-uninstaller", dir.Join("src"), "-o", pkg});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  const std::string first = ReadWholeFile(pkg);
  r = Zipsetup({"build", "--password", testing::kTestPassword, "--package-only", "--no-uninstaller",
                dir.Join("src"), "-o", pkg});
  EXPECT_EQ(ReadWholeFile(pkg), first) << "not reproducible";

  r = Zipsetup({"list", pkg});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "f\t42\tInfo.txt\n"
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
  EXPECT_EQ(r.out.rfind("verified " + pkg + ": ", 0), 0u) << r.out;
  EXPECT_EQ(r.err, "");
}

TEST(ToolTest, FailedItemsAreOneLineEachWithStatus1) {
  ScratchDir dir;
  std::string zip = testing::MakePackage(
      {FileEntry("Info.txt", "Title=T"), FileEntry("a.txt", "alpha"), FileEntry("b.txt", "beta")});
  zip[testing::Layout(zip).central[2] + 16] ^= 1;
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
  // The manifest that does not decrypt is one failed item, not a second line.
  const Result r = Zipsetup({"verify", "--password", "wrong", dir.Join("p.zip")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "failed\tInfo.txt\twrong password\nfailed\ta.txt\twrong password\n"
            "failed\tb.txt\twrong password\n");
}

// The setup program in front of what the package would be on its own: no
// more than the setup's resources differ from the stub's.
TEST(ToolTest, SelfContainedSetupWithStub) {
  ScratchDir dir;
  MakeSource(dir);
  const std::string marker(PackageMarker());
  const std::string stub = testing::SetupProgram("stub program");
  WriteWholeFile(dir.Join("stub.exe"), stub);
  Result r = Zipsetup({"build", "--no-uninstaller", "--stub", dir.Join("stub.exe"), dir.Join("src"),
                       "-o", dir.Join("MyApp-Setup.exe")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  Zipsetup({"build", "--no-uninstaller", "--package-only", dir.Join("src"), "-o",
            dir.Join("plain.dat")});
  const std::string built = ReadWholeFile(dir.Join("MyApp-Setup.exe"));
  const std::string tail = marker + ReadWholeFile(dir.Join("plain.dat"));
  ASSERT_GT(built.size(), tail.size());
  EXPECT_EQ(built.substr(built.size() - tail.size()), tail);
  const std::string head = built.substr(0, built.size() - tail.size());
  EXPECT_NE(head.find("stub program " + marker), std::string::npos) << "the code changed";
  const std::vector<Resource> resources = ReadProgramResources(head);
  const Resource* version = nullptr;
  for (const Resource& res : resources) {
    if (res.type.number == kTypeVersion) version = &res;
  }
  ASSERT_TRUE(version);
  const std::vector<std::pair<std::string, std::string>> strings = {
      {"CompanyName", settings::kPublisher},
      {"FileDescription", "Demo Setup"},
      {"FileVersion", "1"},
      {"ProductName", "Demo"},
      {"ProductVersion", "1"}};
  EXPECT_EQ(ReadVersionResource(version->data).strings, strings) << "no Publisher: the kit's";
  EXPECT_EQ(FirstIconGroup(resources)->at(0).bytes,
            FirstIconGroup(ReadProgramResources(stub))->at(0).bytes)
      << "the application has no icon: the stub's stays";
  r = Zipsetup({"list", dir.Join("MyApp-Setup.exe")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, Zipsetup({"list", dir.Join("plain.dat")}).out);
  r = Zipsetup({"verify", dir.Join("MyApp-Setup.exe")});
  EXPECT_EQ(r.status, 0) << r.err;

  struct Bad {
    const char* name;
    std::string stub;
    const char* problem;
  } bad[] = {
      {"no marker", "no marker", "0 times"},
      {"two markers", stub + marker, "2 times"},
      {"not a program", "MZ stub " + marker, "not a Windows program"},
      {"signed",
       testing::MakeProgram(
           {.code = marker, .resources = testing::SetupResources(), .certificate = "signature"}),
       "carries a signature"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.name);
    WriteWholeFile(dir.Join("bad.exe"), b.stub);
    r = Zipsetup(
        {"build", "--stub", dir.Join("bad.exe"), dir.Join("src"), "-o", dir.Join("x.exe")});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("zipsetup: " + dir.Join("bad.exe") + ": ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(b.problem), std::string::npos) << r.err;
    EXPECT_FALSE(FileExists(dir.Join("x.exe")));
  }
}

// The "  key: value" lines after the headline of what build and verify print.
std::map<std::string, std::string> FactsIn(const std::string& out) {
  std::map<std::string, std::string> facts;
  const std::vector<std::string> lines = LinesOf(out);
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const size_t colon = line.find(':');
    EXPECT_TRUE(line.starts_with("  ") && colon != std::string::npos) << line;
    if (colon == std::string::npos) continue;
    const size_t value = line.find_first_not_of(' ', colon + 1);
    facts[line.substr(2, colon - 2)] = value == std::string::npos ? "" : line.substr(value);
  }
  return facts;
}

std::string WithoutCommas(std::string text) {
  std::erase(text, ',');
  return text;
}

// `setup` as a signing tool leaves it: padded to a multiple of 8, then a
// signature that the program's header names.
std::string SignedAfterBuilding(std::string setup) {
  const uint32_t pe = testing::Get32At(setup, 0x3C);
  const bool plus = testing::Get16At(setup, pe + 24) == 0x20B;
  const size_t entry = pe + 24 + (plus ? 112 : 96) + 4 * 8;
  setup.resize((setup.size() + 7) / 8 * 8, '\0');
  const std::string signature(1000, 's');
  testing::Set32At(setup, entry, static_cast<uint32_t>(setup.size()));
  testing::Set32At(setup, entry + 4, static_cast<uint32_t>(signature.size()));
  return setup + signature;
}

// On success build tells what it wrote, and verify what it found, in the
// same terms: the headline's sizes, then the title, the version, the program
// for each Windows width, the items and the file. The figures are checked
// against the file itself and its listing.
TEST(ToolTest, BuildAndVerifyTellWhatTheyMade) {
  ScratchDir dir;
  MakeSource(dir);  // Title=Demo, Version=1, Win32=sub\app.exe
  ASSERT_TRUE(CreateDirectories(dir.Join("other/x64")));
  WriteWholeFile(dir.Join("other/Info.txt"),
                 "\xEF\xBB\xBFTitle=Other \xC3\x84pp\nWin64=x64/app.exe\nWin32=app32.exe\n");
  WriteWholeFile(Under(dir.path(), "other/x64/app.exe"), std::string(3000, 'x'));
  WriteWholeFile(dir.Join("other/app32.exe"), std::string(2000, 'y'));
  WriteWholeFile(dir.Join("stub.exe"), testing::SetupProgram("stub program"));
  const std::string marker(PackageMarker());
  struct Case {
    const char* name;
    std::string source;
    std::vector<std::string> options;
    std::string method;                        // how the headline ends
    std::map<std::string, std::string> facts;  // those of the manifest, and the stub
    bool self_contained;
    // "other"'s programs shrink (its Info.txt only under deflate); noise does not.
    int compressed;
  } cases[] = {
      {"plain, stored",
       "src",
       {"--package-only", "--compression", "store"},
       "stored",
       {{"title", "Demo"},
        {"version", "1"},
        {"32-bit", "sub\\app.exe"},
        {"64-bit", "sub\\app.exe (no Win64 line: the Win32 program serves)"}},
       false,
       0},
      {"plain, deflate",
       "other",
       {"--package-only", "--compression", "deflate"},
       "with deflate level 6",
       {{"title", "Other \xC3\x84pp"},
        {"version", "none"},
        {"32-bit", "app32.exe"},
        {"64-bit", "x64/app.exe"}},
       false,
       3},
      {"setup, zstd",
       "other",
       {"--stub", dir.Join("stub.exe"), "--level", "3"},
       "with zstd level 3",
       {{"title", "Other \xC3\x84pp"},
        {"version", "none"},
        {"32-bit", "app32.exe"},
        {"64-bit", "x64/app.exe"},
        {"stub", dir.Join("stub.exe")}},
       true,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = dir.Join("out.bin");
    std::vector<std::string> args = {"build", "--no-uninstaller"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.insert(args.end(), {dir.Join(c.source), "-o", out});
    const Result built = Zipsetup(args);
    ASSERT_EQ(built.status, 0) << built.err;
    // Advice about "other"'s manifest goes to stderr, and nothing else.
    for (const std::string& line : LinesOf(built.err)) {
      EXPECT_EQ(line.rfind("zipsetup: warning: ", 0), 0u) << line;
    }
    const std::string file = ReadWholeFile(out);
    const size_t package_at = c.self_contained ? file.rfind(marker) + marker.size() : 0;
    ASSERT_LE(package_at, file.size());
    const Result listed = Zipsetup({"list", out});
    ASSERT_EQ(listed.status, 0) << listed.err;
    uint64_t content = 0;
    for (const std::string& line : LinesOf(listed.out)) {
      content += std::stoull(line.substr(2, line.find('\t', 2) - 2));
    }
    const std::string figures = std::to_string(content) + " bytes packed into " +
                                std::to_string(file.size() - package_at) + " (";
    const std::string headline = LinesOf(built.out).at(0);
    EXPECT_EQ(headline.rfind("built " + out + ": ", 0), 0u) << headline;
    EXPECT_NE(WithoutCommas(headline).find(figures), std::string::npos) << headline;
    EXPECT_TRUE(headline.ends_with(" of the content) " + c.method)) << headline;

    std::map<std::string, std::string> want = c.facts;
    want["items"] = std::to_string(LinesOf(listed.out).size()) + " (" +
                    std::to_string(c.compressed) + " compressed)";
    want["file"] = std::string(c.self_contained ? "a self-contained setup" : "a plain package") +
                   " of " + std::to_string(file.size()) + " bytes";
    std::map<std::string, std::string> facts = FactsIn(built.out);
    facts["file"] = WithoutCommas(facts["file"]);
    EXPECT_EQ(facts, want) << built.out;

    // verify reads the same from the file; a signature added after the
    // build is no part of the package, but the signing tool's padding is.
    for (const bool sign : {false, true}) {
      if (sign && !c.self_contained) continue;
      SCOPED_TRACE(sign ? "signed" : "as built");
      const std::string checked = dir.Join("checked.bin");
      WriteWholeFile(checked, sign ? SignedAfterBuilding(file) : file);
      const Result verified = Zipsetup({"verify", checked});
      ASSERT_EQ(verified.status, 0) << verified.err;
      EXPECT_EQ(verified.err, "");
      const std::string verified_headline = LinesOf(verified.out).at(0);
      const std::string own = "verified " + checked + ": ";
      EXPECT_EQ(verified_headline.rfind(own, 0), 0u) << verified_headline;
      const size_t figures_at = headline.find(": ") + 2;
      const std::string built_figures =
          headline.substr(figures_at, headline.size() - figures_at - c.method.size() - 1);
      if (sign) {
        const uint64_t padded = (file.size() + 7) / 8 * 8 - package_at;
        EXPECT_NE(WithoutCommas(verified_headline)
                      .find(std::to_string(content) + " bytes packed into " +
                            std::to_string(padded) + " ("),
                  std::string::npos)
            << verified_headline;
      } else {
        EXPECT_EQ(verified_headline.substr(std::min(own.size(), verified_headline.size())),
                  built_figures);
      }
      std::map<std::string, std::string> verified_facts = FactsIn(verified.out);
      std::map<std::string, std::string> built_facts = FactsIn(built.out);
      built_facts.erase("stub");  // only build knows what it was built on
      verified_facts.erase("file");
      built_facts.erase("file");
      EXPECT_EQ(verified_facts, built_facts) << verified.out;
      EXPECT_EQ(WithoutCommas(FactsIn(verified.out)["file"]),
                want["file"].substr(0, want["file"].rfind(" of ")) + " of " +
                    std::to_string(ReadWholeFile(checked).size()) + " bytes");
    }
  }
  // Sizes are grouped in thousands: 42 + 6 + 5000 bytes of content.
  const Result r = Zipsetup({"build", "--no-uninstaller", "--package-only", dir.Join("src"), "-o",
                             dir.Join("Setup.dat")});
  EXPECT_NE(r.out.find(": 5,048 bytes packed into "), std::string::npos) << r.out;
}

// The setup carries the publisher's name, icon and version: the icon from
// --icon, else from the manifest's Win32, else Win64 program, else the
// stub's own; the version text from the manifest, the kit's publisher where
// it names none.
TEST(ToolTest, BuildPutsThePublishersNameIconAndVersionOnTheSetup) {
  const std::string marker(PackageMarker());
  const auto program_with_icon = [](const std::string& tag, bool wide) {
    std::vector<Resource> resources = testing::SetupResources(1);
    for (Resource& r : resources) {
      if (r.type.number == kTypeIcon) r.data = testing::PngPicture(16, tag);
    }
    return testing::MakeProgram({.pe32_plus = wide, .resources = resources});
  };
  const auto ico = [](const std::string& tag) {
    IconImage image;
    image.width = image.height = 32;
    image.bytes = testing::PngPicture(32, tag);
    return testing::IconFile({image});
  };
  const std::map<std::string, std::string> files = {
      {"app32.exe", program_with_icon("app32 picture", false)},
      {"x64/app64.exe", program_with_icon("app64 picture", true)},
      {"plain.exe", testing::MakeProgram({.resources = {}})},
      {"broken.exe", "MZ" + testing::NoiseBytes(300)},
      {"data.bin", testing::NoiseBytes(300)},
  };
  struct Case {
    const char* name;
    std::string manifest;
    std::vector<std::string> options;  // "{ico}", "{marker ico}", "{text}" stand for files
    std::string picture;               // the tag of the setup's first picture; "" the stub's own
    std::vector<std::pair<std::string, std::string>> strings;
    VersionNumbers numbers = {};
    int status = 0;
    const char* err = "";  // part of the one line on stderr; "" none
  } cases[] = {
      {"--icon over the program's",
       "Title=Synth\nVersion=2.5\nPublisher=Example Audio\nWin32=app32.exe",
       {"--icon", "{ico}"},
       "publisher picture",
       {{"CompanyName", "Example Audio"},
        {"FileDescription", "Synth Setup"},
        {"FileVersion", "2.5"},
        {"ProductName", "Synth"},
        {"ProductVersion", "2.5"}},
       {2, 5, 0, 0}},
      {"the Win32 program's",
       "Title=Synth\nVersion=1.0.0.7 beta\nWin32=APP32.EXE\nWin64=x64\\app64.exe",
       {},
       "app32 picture",
       {{"CompanyName", settings::kPublisher},
        {"FileDescription", "Synth Setup"},
        {"FileVersion", "1.0.0.7 beta"},
        {"ProductName", "Synth"},
        {"ProductVersion", "1.0.0.7 beta"}}},
      {"the Win64 program's where the Win32 one has none",
       "Title=Synth\nVersion=3\nWin32=plain.exe\nWin64=x64\\app64.exe\nPublisher=",
       {},
       "app64 picture",
       {{"FileDescription", "Synth Setup"},
        {"FileVersion", "3"},
        {"ProductName", "Synth"},
        {"ProductVersion", "3"}},
       {3, 0, 0, 0}},
      {"no program with an icon",
       "Title=Synth\nWin32=data.bin\nWin64=missing.exe",
       {},
       "",
       {{"CompanyName", settings::kPublisher},
        {"FileDescription", "Synth Setup"},
        {"ProductName", "Synth"}},
       {},
       0,
       "missing.exe is not a file"},
      {"a program whose icon cannot be read",
       "Title=Synth\nWin32=broken.exe",
       {},
       "",
       {{"CompanyName", settings::kPublisher},
        {"FileDescription", "Synth Setup"},
        {"ProductName", "Synth"}},
       {},
       0,
       "its icon cannot be read"},
      {"--icon that is no icon",
       "Title=Synth\nVersion=1\nWin32=app32.exe",
       {"--icon", "{text}"},
       "",
       {},
       {},
       2,
       "not an icon file"},
      {"--icon that is missing",
       "Title=Synth\nVersion=1\nWin32=app32.exe",
       {"--icon", "{missing}"},
       "",
       {},
       {},
       2,
       "missing.ico"},
      {"--icon holding the package marker",
       "Title=Synth\nVersion=1\nWin32=app32.exe",
       {"--icon", "{marker ico}"},
       "",
       {},
       {},
       2,
       "package marker"},
      {"--icon for a plain package",
       "Title=Synth\nVersion=1\nWin32=app32.exe",
       {"--icon", "{ico}", "--package-only"},
       "",
       {},
       {},
       2,
       "exclude each other"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    ASSERT_TRUE(CreateDirectories(Under(dir.Join("src"), "x64")));
    WriteWholeFile(dir.Join("src/Info.txt"), c.manifest);
    for (const auto& [name, bytes] : files) WriteWholeFile(Under(dir.Join("src"), name), bytes);
    const std::string stub = testing::SetupProgram("stub");
    WriteWholeFile(dir.Join("Setup.exe"), stub);
    WriteWholeFile(dir.Join("publisher.ico"), ico("publisher picture"));
    WriteWholeFile(dir.Join("marker.ico"), ico("picture " + marker));
    WriteWholeFile(dir.Join("text.ico"), "not an icon");
    std::vector<std::string> command = {"build", "--no-uninstaller"};
    for (const std::string& option : c.options) {
      command.push_back(option == "{ico}"          ? dir.Join("publisher.ico")
                        : option == "{marker ico}" ? dir.Join("marker.ico")
                        : option == "{text}"       ? dir.Join("text.ico")
                        : option == "{missing}"    ? dir.Join("missing.ico")
                                                   : option);
    }
    if (std::find(c.options.begin(), c.options.end(), "--package-only") == c.options.end()) {
      command.insert(command.end(), {"--stub", dir.Join("Setup.exe")});
    }
    command.insert(command.end(), {dir.Join("src"), "-o", dir.Join("out.exe")});
    const Result r = Zipsetup(command);
    ASSERT_EQ(r.status, c.status) << r.err;
    // The cases without a Version line are told so as well; the other lines count.
    std::string err_lines;
    for (size_t at = 0, end; at < r.err.size(); at = end + 1) {
      end = r.err.find('\n', at);
      if (end == std::string::npos) end = r.err.size();
      const std::string line = r.err.substr(at, end - at);
      if (line.find("no Version line") == std::string::npos) err_lines += line + "\n";
    }
    EXPECT_EQ(std::count(err_lines.begin(), err_lines.end(), '\n'), *c.err ? 1 : 0) << r.err;
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    if (c.status != 0) {
      EXPECT_FALSE(FileExists(dir.Join("out.exe")));
      continue;
    }
    const std::string built = ReadWholeFile(dir.Join("out.exe"));
    const std::vector<Resource> resources = ReadProgramResources(built);
    const std::optional<Icon> icon = FirstIconGroup(resources);
    ASSERT_TRUE(icon);
    const std::optional<Icon> own = FirstIconGroup(ReadProgramResources(stub));
    if (c.picture.empty()) {
      EXPECT_EQ(icon->at(0).bytes, own->at(0).bytes);
    } else {
      ASSERT_EQ(icon->size(), 1u);
      EXPECT_NE(icon->at(0).bytes.find(c.picture), std::string::npos);
    }
    const Resource* version = nullptr;
    for (const Resource& res : resources) {
      if (res.type.number == kTypeVersion) version = &res;
    }
    ASSERT_TRUE(version);
    const VersionInfo info = ReadVersionResource(version->data);
    EXPECT_EQ(info.strings, c.strings);
    EXPECT_EQ(info.file_version, c.numbers);
    EXPECT_EQ(info.product_version, c.numbers);
    EXPECT_EQ(Zipsetup({"verify", dir.Join("out.exe")}).status, 0);
  }
}

TEST(ToolTest, BuildRefusesAManifestTheSetupRefusesAndWarnsAboutAdvice) {
  struct Case {
    const char* name;
    const char* manifest;  // null: no Info.txt
    const char* failed;    // part of the reason of the one failed line; null: builds
    const char* warning;   // part of the one warning line of a build; null: none
  } cases[] = {
      {"good", "Title=T\nVersion=1\nWin32=app.exe\nWin64=x64\\APP.exe", nullptr, nullptr},
      {"missing", nullptr, "no Info.txt", nullptr},
      {"no title", "Version=1", "no Title", nullptr},
      {"empty title", "Title=\nVersion=1", "cannot name a folder", nullptr},
      {"title of dots", "Title=..", "cannot name a folder", nullptr},
      {"title with a separator", "Title=Apps/Mine", "cannot name a folder", nullptr},
      {"title with a control character", "Title=A\x01Z", "cannot name a folder", nullptr},
      {"device name as title", "Title=Con", "cannot name a folder", nullptr},
      {"title ending in a dot", "Title=My App.", "cannot name a folder", nullptr},
      {"only Win32", "Title=T\nVersion=1\nWin32=app.exe", nullptr, nullptr},
      {"only Win64", "Title=T\nVersion=1\nWin64=x64\\app.exe", nullptr, nullptr},
      {"missing Win32 file", "Title=T\nVersion=1\nWin32=nothere.exe", nullptr,
       "neither Win32 nor Win64 names a file in the folder (Win32=nothere.exe)"},
      {"missing Win64 file", "Title=T\nVersion=1\nWin32=app.exe\nWin64=x64\\gone.exe", nullptr,
       "Win64=x64\\gone.exe is not a file"},
      {"no executable", "Title=T\nVersion=1", nullptr,
       "neither Win32 nor Win64 names a file in the folder:"},
      {"byte-order mark", "\xEF\xBB\xBFTitle=T\nVersion=1\nWin32=app.exe", nullptr, nullptr},
      {"UTF-16", "\xFF\xFET\0", "save it as UTF-8", nullptr},
      {"both missing", "Title=T\nVersion=1\nWin32=a.exe\nWin64=b.exe", nullptr,
       "(Win32=a.exe, Win64=b.exe)"},
      {"misspelt key", "Title=T\nVersion=1\nWin32=app.exe\nTitel=X", nullptr,
       "unknown key \"Titel\""},
      {"comment and blank line", "# T\n\nTitle=T\nVersion=1\nWin32=app.exe", nullptr, nullptr},
      {"no version", "Title=T\nWin32=app.exe", nullptr, "no Version line"},
      {"page that is no web address", "Title=T\nVersion=1\nWin32=app.exe\nWebPage=file:///C:/x",
       nullptr, "WebPage=file:///C:/x is no http:// or https:// address"},
      {"web pages",
       "Title=T\nVersion=1\nWin32=app.exe\nWebPage=HTTPS://e.example/\nWebPage=http://e", nullptr,
       nullptr},
      {"slash in Win64", "Title=T\nVersion=1\nWin64=x64/app.exe", nullptr,
       "Win64=x64/app.exe uses \"/\": the setup reads it as \"x64\\app.exe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string src = dir.Join("src");
    ASSERT_TRUE(CreateDirectories(Under(src, "x64")));
    WriteWholeFile(Under(src, "app.exe"), "32");
    WriteWholeFile(Under(src, "x64/app.exe"), "64");
    if (c.manifest) WriteWholeFile(Under(src, "Info.txt"), c.manifest);
    const Result r =
        Zipsetup({"build", "--package-only", "--no-uninstaller", src, "-o", dir.Join("p.dat")});
    if (c.failed) {
      EXPECT_EQ(r.status, 1);
      ExpectFailedLines(r.err, {{c.manifest ? Under(src, "Info.txt") : src, c.failed}});
      EXPECT_FALSE(FileExists(dir.Join("p.dat")));
      continue;
    }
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

// What a source folder may hold: links are packed as what they point to when
// that lies inside; what would bring in something from outside, loop, or
// carry a name the setup refuses fails the build and names its path, and the
// earlier package stays as it was.
TEST(ToolTest, BuildPacksLinksInsideAndRefusesWhatItCannotCarry) {
  const bool posix = NativeSeparator() == '/';
  struct Case {
    const char* name;
    // Makes the case below src (the folder `dir`); false where the system cannot.
    std::function<bool(const ScratchDir& dir, const std::string& src)> make;
    std::vector<Failed> failed;                      // paths relative to src
    std::map<std::string, std::string> packed = {};  // else: extra files the package holds
  } cases[] = {
      {"file link inside",
       [](const ScratchDir&, const std::string& src) {
         return testing::MakeTestLink(Under(src, "real/file.txt"), Under(src, "flink.txt"), false);
       },
       {},
       {{"flink.txt", "inside"}}},
      {"folder link inside",
       [](const ScratchDir&, const std::string& src) {
         return testing::MakeTestLink(Under(src, "real"), Under(src, "dlink"), true);
       },
       {},
       {{"dlink/file.txt", "inside"}}},
      {"file link outside",
       [](const ScratchDir& dir, const std::string& src) {
         return testing::MakeTestLink(dir.Join("outside/secret.txt"), Under(src, "flink.txt"),
                                      false);
       },
       {{"flink.txt", "outside the source folder"}}},
      {"folder link outside",
       [](const ScratchDir& dir, const std::string& src) {
         return testing::MakeTestLink(dir.Join("outside"), Under(src, "real/dlink"), true);
       },
       {{"real/dlink", "outside the source folder"}}},
      {"folder link back to the source folder",
       [](const ScratchDir&, const std::string& src) {
         return testing::MakeTestLink(src, Under(src, "real/up"), true);
       },
       {{"real/up", "loop"}}},
      {"folder links into each other",
       [](const ScratchDir&, const std::string& src) {
         return CreateDirectories(Under(src, "a")) && CreateDirectories(Under(src, "b")) &&
                testing::MakeTestLink(Under(src, "b"), Under(src, "a/toB"), true) &&
                testing::MakeTestLink(Under(src, "a"), Under(src, "b/toA"), true);
       },
       {{"a/toB", "loop"}, {"b/toA", "loop"}}},
      {"dangling link",
       [](const ScratchDir&, const std::string& src) {
         return testing::MakeTestLink(Under(src, "gone.txt"), Under(src, "dangling.txt"), false);
       },
       {{"dangling.txt", "dangling"}}},
      {"FIFO",
       [](const ScratchDir&, const std::string& src) { return MakeFifo(Under(src, "real/pipe")); },
       {{"real/pipe", "FIFO"}}},
      {"link to a FIFO",
       [](const ScratchDir&, const std::string& src) {
         return MakeFifo(Under(src, "pipe")) &&
                testing::MakeTestLink(Under(src, "pipe"), Under(src, "plink"), false);
       },
       {{"pipe", "FIFO"}, {"plink", "FIFO"}}},
      {"name that is not UTF-8",
       [=](const ScratchDir&, const std::string& src) {
         if (posix) WriteWholeFile(Under(src, "bad\xFF.txt"), "x");
         return posix;
       },
       {{"bad\\xFF.txt", "not valid UTF-8"}}},
      {"device names",
       [=](const ScratchDir&, const std::string& src) {
         if (!posix) return false;
         WriteWholeFile(Under(src, "nul.txt"), "x");
         WriteWholeFile(Under(src, "real/COM1.dll"), "x");
         WriteWholeFile(Under(src, "real/lpt\xC2\xB9"), "x");
         return true;
       },
       {{"nul.txt", "device name"},
        {"real/COM1.dll", "device name"},
        {"real/lpt\xC2\xB9", "device name"}}},
      {"names ending in a dot or blank",
       [=](const ScratchDir&, const std::string& src) {
         if (!posix) return false;
         WriteWholeFile(Under(src, "Info.txt "), "Title=Other");
         WriteWholeFile(Under(src, "uninstall.exe."), "x");
         return CreateDirectories(Under(src, "dir./deep"));
       },
       {{"Info.txt ", "dot or blank"},
        {"dir.", "dot or blank"},
        {"uninstall.exe.", "dot or blank"}}},
      {"characters Windows refuses",
       [=](const ScratchDir&, const std::string& src) {
         if (!posix) return false;
         WriteWholeFile(Under(src, "what?.txt"), "x");
         WriteWholeFile(Under(src, "a\\b.txt"), "x");
         WriteWholeFile(Under(src, "tab\there"), "x");
         return true;
       },
       {{"a\\b.txt", "\"\\\" in the name"},
        {"tab\\x09here", "control character"},
        {"what?.txt", "\"?\" in the name"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string src = dir.Join("src");
    ASSERT_TRUE(CreateDirectories(Under(src, "real")));
    ASSERT_TRUE(CreateDirectories(dir.Join("outside")));
    ASSERT_TRUE(CreateDirectories(dir.Join("out")));
    WriteWholeFile(Under(src, "Info.txt"), "Title=T");
    WriteWholeFile(Under(src, "real/file.txt"), "inside");
    WriteWholeFile(dir.Join("outside/secret.txt"), "secret");
    const std::string out = Under(dir.Join("out"), "Setup.dat");
    WriteWholeFile(out, "the released setup");
    if (!c.make(dir, src)) {
      std::printf("  (left out here: the system cannot make \"%s\")\n", c.name);
      continue;
    }
    const Result r = Zipsetup({"build", "--package-only", src, "-o", out});
    if (!c.failed.empty()) {
      EXPECT_EQ(r.status, 1);
      std::vector<Failed> want;
      for (const Failed& f : c.failed) want.push_back({Under(src, f.name), f.reason_part});
      ExpectFailedLines(r.err, want);
      EXPECT_EQ(testing::TreeSnapshot(dir.Join("out")),
                (std::map<std::string, std::string>{{"Setup.dat", "the released setup"}}));
      continue;
    }
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(Zipsetup({"extract", out, dir.Join("x")}).status, 0);
    std::map<std::string, std::string> want = {
        {"Info.txt", "Title=T"}, {"real", "<dir>"}, {"real/file.txt", "inside"}};
    for (const auto& [name, content] : c.packed) {
      want[name] = content;
      for (size_t slash = name.find('/'); slash != std::string::npos;
           slash = name.find('/', slash + 1)) {
        want[name.substr(0, slash)] = "<dir>";
      }
    }
    EXPECT_EQ(testing::TreeSnapshot(dir.Join("x")), want);
  }
}

// Whatever fails, the file that OUTPUT names keeps its content and nothing is
// left beside it.
TEST(ToolTest, AFailedBuildLeavesEverythingAsItWas) {
  const std::string marker(PackageMarker());
  struct Case {
    const char* name;
    // The arguments after "build"; an empty list leaves the case out here.
    std::function<std::vector<std::string>(const ScratchDir& dir)> args;
    int status;
    std::string err_part;
    std::unique_ptr<UnreadableFile> lock = nullptr;
  };
  std::vector<Case> cases;
  cases.push_back(
      {"unreadable source file",
       [](const ScratchDir& dir) {
         return std::vector<std::string>{dir.Join("src"), "-o", dir.Join("out/Setup.exe")};
       },
       1, "failed\t"});
  cases.push_back({"OUTPUT is the stub",
                   [](const ScratchDir& dir) {
                     return std::vector<std::string>{"--stub", dir.Join("out/Setup.exe"),
                                                     dir.Join("src"), "-o",
                                                     dir.Join("out/Setup.exe")};
                   },
                   2, "is the setup program given with --stub"});
  cases.push_back(
      {"OUTPUT is the stub under another name",
       [](const ScratchDir& dir) {
         std::error_code ec;
         fs::create_hard_link(P(dir.Join("out/Setup.exe")), P(dir.Join("out/same.exe")), ec);
         if (ec) return std::vector<std::string>{};
         return std::vector<std::string>{"--stub", dir.Join("out/Setup.exe"), dir.Join("src"), "-o",
                                         dir.Join("out/same.exe")};
       },
       2, "is the setup program given with --stub"});
  cases.push_back({"OUTPUT inside the source folder",
                   [](const ScratchDir& dir) {
                     return std::vector<std::string>{dir.Join("src"), "-o",
                                                     Under(dir.Join("src"), "Setup.dat")};
                   },
                   2, "lies inside the source folder"});
  cases.push_back({"OUTPUT deeper inside the source folder",
                   [](const ScratchDir& dir) {
                     return std::vector<std::string>{dir.Join("src"), "-o",
                                                     Under(dir.Join("src"), "bin/new.dat")};
                   },
                   2, "lies inside the source folder"});
  cases.push_back({"OUTPUT is a folder",
                   [](const ScratchDir& dir) {
                     return std::vector<std::string>{dir.Join("src"), "-o", dir.Join("out")};
                   },
                   2, "is a folder"});
  cases.push_back(
      {"OUTPUT is a link",
       [](const ScratchDir& dir) {
         if (!testing::MakeTestLink(dir.Join("out/Setup.exe"), dir.Join("out/latest.exe"), false)) {
           return std::vector<std::string>{};
         }
         return std::vector<std::string>{dir.Join("src"), "-o", dir.Join("out/latest.exe")};
       },
       2, "is a link"});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string src = dir.Join("src");
    ASSERT_TRUE(CreateDirectories(Under(src, "bin")));
    ASSERT_TRUE(CreateDirectories(dir.Join("out")));
    WriteWholeFile(Under(src, "Info.txt"), "Title=T\nVersion=1\nWin32=bin\\app.exe");
    WriteWholeFile(Under(src, "bin/app.exe"), "the application");
    WriteWholeFile(Under(src, "Setup.dat"), "a released package");
    WriteWholeFile(dir.Join("out/Setup.exe"), "MZ the released setup " + marker);
    const std::vector<std::string> args = c.args(dir);
    if (args.empty()) {
      std::printf("  (left out here: the system cannot make \"%s\")\n", c.name);
      continue;
    }
    const auto before = testing::TreeSnapshot(dir.path());
    if (c.status == 1) {
      c.lock = std::make_unique<UnreadableFile>(Under(src, "bin/app.exe"));
      try {
        File::Open(Under(src, "bin/app.exe"), File::Mode::kRead);
        std::printf("  (left out here: the file stays readable)\n");
        continue;
      } catch (const FileError&) {
      }
      c.err_part = "failed\t" + Under(src, "bin/app.exe") + "\t";
    }
    std::vector<std::string> command = {"build", "--no-uninstaller"};
    if (std::find(args.begin(), args.end(), "--stub") == args.end()) {
      command.push_back("--package-only");
    }
    command.insert(command.end(), args.begin(), args.end());
    const Result r = Zipsetup(command);
    c.lock.reset();
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.err_part), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_EQ(testing::TreeSnapshot(dir.path()), before);
  }
}

// verify fails every package that the setup would refuse or install only in
// part, one line per problem.
TEST(ToolTest, VerifyAppliesTheSetupsRules) {
  const PackageEntry info = FileEntry("Info.txt", "Title=App");
  PackageEntry lzma = FileEntry("Info.txt", "Title=App");
  lzma.method = 14;
  struct Case {
    const char* name;
    std::vector<PackageEntry> entries;
    std::vector<Failed> failed;
    int damage_crc_of = -1;  // index in the package's (sorted) order
  } cases[] = {
      {"good", {info, FileEntry("bin/app.exe", "x"), FolderEntry("empty")}, {}},
      {"parent folder", {info, FileEntry("../evil.txt", "x")}, {{"../evil.txt", "unsafe path"}}},
      {"drive", {info, FileEntry("C:/x.dll", "x")}, {{"C:/x.dll", "unsafe path"}}},
      {"network path", {info, FileEntry("//server/x", "x")}, {{"//server/x", "unsafe path"}}},
      {"device names",
       {info, FileEntry("NUL", "x"), FileEntry("bin/nul.txt", "x"), FileEntry("com9.log", "x"),
        FileEntry("LPT\xC2\xB3", "x")},
       {{"LPT\xC2\xB3", "unsafe path"},
        {"NUL", "unsafe path"},
        {"bin/nul.txt", "unsafe path"},
        {"com9.log", "unsafe path"}}},
      {"names ending in a dot or blank",
       {info, FileEntry("Info.txt ", "Title=Other"), FileEntry("uninstall.exe.", "x")},
       {{"Info.txt ", "unsafe path"}, {"uninstall.exe.", "unsafe path"}}},
      {"control character", {info, FileEntry("a\nb", "x")}, {{"a\\x0Ab", "unsafe path"}}},
      {"no Info.txt", {FileEntry("app.exe", "x")}, {{"Info.txt", "no Info.txt at the top level"}}},
      {"Info.txt only in a folder",
       {FileEntry("docs/Info.txt", "Title=App")},
       {{"Info.txt", "no Info.txt at the top level"}}},
      {"no title", {FileEntry("Info.txt", "Version=2")}, {{"Info.txt", "no Title"}}},
      {"empty title", {FileEntry("INFO.TXT", "Title=")}, {{"INFO.TXT", "cannot name a folder"}}},
      {"title with a separator",
       {FileEntry("Info.txt", "Title=..\\..\\Windows")},
       {{"Info.txt", "cannot name a folder"}}},
      {"manifest that does not inflate", {lzma}, {{"Info.txt", "unsupported compression"}}},
      {"manifest with a wrong CRC", {info, FileEntry("z.txt", "z")}, {{"Info.txt", "CRC"}}, 0},
      {"data with a wrong CRC and an unsafe name",
       {info, FileEntry("aux.txt", "x"), FileEntry("z.txt", "z")},
       {{"aux.txt", "unsafe path"}, {"z.txt", "CRC"}},
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    std::string zip = testing::MakePackage(c.entries);
    if (c.damage_crc_of >= 0) zip[testing::Layout(zip).central[c.damage_crc_of] + 16] ^= 1;
    WriteWholeFile(dir.Join("Setup.dat"), zip);
    const Result r = Zipsetup({"verify", dir.Join("Setup.dat")});
    EXPECT_EQ(r.status, c.failed.empty() ? 0 : 1);
    ExpectFailedLines(r.err, c.failed);
  }
}

// extract into a destination that someone prepared with links: the reader
// writes nothing through them, and nothing outside the destination changes.
TEST(ToolTest, ExtractChangesNothingOutsideAPreparedDestination) {
  struct Case {
    const char* name;
    std::function<bool(const std::string& dest, const std::string& outside)> prepare;
    std::vector<PackageEntry> entries;
  } cases[] = {
      {"folder link in the middle",
       [](const std::string& dest, const std::string& outside) {
         return testing::MakeTestLink(Under(outside, "dir"), Under(dest, "sub"), true);
       },
       {FileEntry("sub/planted.txt", "planted"), FileEntry("sub/deeper/x.txt", "x")}},
      {"folder link as a folder entry",
       [](const std::string& dest, const std::string& outside) {
         return testing::MakeTestLink(Under(outside, "dir"), Under(dest, "f"), true);
       },
       {FolderEntry("f"), FileEntry("f/y.txt", "y")}},
      {"file link at an item's name",
       [](const std::string& dest, const std::string& outside) {
         return testing::MakeTestLink(Under(outside, "dir/target.txt"), Under(dest, "a.txt"),
                                      false);
       },
       {FileEntry("a.txt", "overwritten")}},
      {"dangling file link at an item's name",
       [](const std::string& dest, const std::string& outside) {
         return testing::MakeTestLink(Under(outside, "created.txt"), Under(dest, "d.txt"), false);
       },
       {FileEntry("d.txt", "created")}},
      {"dangling folder link in the middle",
       [](const std::string& dest, const std::string& outside) {
         return testing::MakeTestLink(Under(outside, "made"), Under(dest, "gone"), true);
       },
       {FileEntry("gone/x.txt", "x")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string dest = dir.Join("dest"), outside = dir.Join("outside");
    ASSERT_TRUE(CreateDirectories(dest));
    ASSERT_TRUE(CreateDirectories(Under(outside, "dir")));
    WriteWholeFile(Under(outside, "dir/target.txt"), "precious");
    if (!c.prepare(dest, outside)) {
      std::printf("  (left out here: the system cannot make \"%s\")\n", c.name);
      continue;
    }
    std::vector<PackageEntry> entries = c.entries;
    entries.push_back(FileEntry("Info.txt", "Title=T"));
    WriteWholeFile(dir.Join("Setup.dat"), testing::MakePackage(entries));
    const auto before = testing::TreeSnapshot(outside);
    Zipsetup({"extract", dir.Join("Setup.dat"), dest});
    EXPECT_EQ(testing::TreeSnapshot(outside), before);
  }
}

// The uninstaller goes into the package at the top level unless the source
// folder has its own: the one given with --uninstaller, else the one beside
// the stub.
TEST(ToolTest, BuildPacksTheUninstaller) {
  const std::string marker(PackageMarker());
  struct Case {
    const char* name;
    std::vector<std::string> options;  // "{stub}", "{ours}", "{text}" stand for the files below
    const char* source_own;            // the source folder's own uninstaller, or null
    std::string packed;                // "name<TAB>content" of the top-level uninstaller; "" none
    const char* warning;               // part of the one warning line; null: none
  } cases[] = {
      {"beside the stub", {"--stub", "{stub}"}, nullptr, "uninstall.exe\tMZ ours", nullptr},
      {"named",
       {"--package-only", "--uninstaller", "{ours}"},
       nullptr,
       "uninstall.exe\tMZ ours",
       nullptr},
      {"named, with a stub",
       {"--stub", "{stub}", "--uninstaller", "{other}"},
       nullptr,
       "uninstall.exe\tMZ other",
       nullptr},
      {"left out", {"--stub", "{stub}", "--no-uninstaller"}, nullptr, "", nullptr},
      {"none to be found", {"--package-only"}, nullptr, "", "holds no uninstall.exe"},
      {"the publisher's own",
       {"--stub", "{stub}"},
       "Uninstall.EXE",
       "Uninstall.EXE\tMZ theirs",
       nullptr},
      {"the publisher's own over a named one",
       {"--package-only", "--uninstaller", "{ours}"},
       "uninstall.exe",
       "uninstall.exe\tMZ theirs",
       "which is packed instead of"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeSource(dir);
    ASSERT_TRUE(CreateDirectories(dir.Join("kit")));
    WriteWholeFile(Under(dir.path(), "kit/Setup.exe"), testing::SetupProgram("stub"));
    WriteWholeFile(Under(dir.path(), "kit/uninstall.exe"), "MZ ours");
    WriteWholeFile(dir.Join("other.exe"), "MZ other");
    if (c.source_own) WriteWholeFile(Under(dir.Join("src"), c.source_own), "MZ theirs");
    std::vector<std::string> command = {"build"};
    for (const std::string& option : c.options) {
      command.push_back(option == "{stub}"    ? Under(dir.path(), "kit/Setup.exe")
                        : option == "{ours}"  ? Under(dir.path(), "kit/uninstall.exe")
                        : option == "{other}" ? dir.Join("other.exe")
                                              : option);
    }
    command.insert(command.end(), {dir.Join("src"), "-o", dir.Join("out.exe")});
    const Result r = Zipsetup(command);
    ASSERT_EQ(r.status, 0) << r.err;
    if (c.warning) {
      EXPECT_NE(r.err.find(c.warning), std::string::npos) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    // At the top level, in name order among the other entries.
    const std::string listing = Zipsetup({"list", dir.Join("out.exe")}).out;
    std::string top_level;
    for (const std::string& line : LinesOf(listing)) {
      const std::string name = line.substr(line.rfind('\t') + 1);
      if (EqualsIgnoreAsciiCase(name, "uninstall.exe")) top_level += name;
    }
    ASSERT_EQ(Zipsetup({"extract", dir.Join("out.exe"), dir.Join("x")}).status, 0);
    const std::string packed =
        top_level.empty() ? "" : top_level + "\t" + ReadWholeFile(Under(dir.Join("x"), top_level));
    EXPECT_EQ(packed, c.packed) << listing;
    std::vector<std::string> names;
    for (const std::string& line : LinesOf(listing))
      names.push_back(line.substr(line.rfind('\t') + 1));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end())) << listing;
  }
}

// Without --stub the build takes the kit's Setup.exe, and without
// --uninstaller the kit's uninstall.exe: from "../share/zipsetup" beside the
// tool's folder (an installed or unpacked kit), else from the tool's own
// folder (the flat Windows archive).
TEST(ToolTest, BuildTakesTheKitsPartsFromBesideTheTool) {
  const std::string marker(PackageMarker());
  struct Case {
    const char* name;
    std::vector<std::string> files;    // kit files below the scratch folder: "{name}" content
    std::vector<std::string> options;  // "{stub}" stands for other/Setup.exe
    std::string stub;                  // the kit file the setup starts with; "" a plain package
    std::string packed;                // the kit file packed as uninstall.exe; "" none
    int status = 0;
    std::vector<std::string> named = {};  // paths the one line of stderr names, in this order
  } cases[] = {
      {"installed",
       {"kit/share/zipsetup/Setup.exe", "kit/share/zipsetup/uninstall.exe"},
       {},
       "kit/share/zipsetup/Setup.exe",
       "kit/share/zipsetup/uninstall.exe"},
      {"flat",
       {"kit/bin/Setup.exe", "kit/bin/uninstall.exe"},
       {},
       "kit/bin/Setup.exe",
       "kit/bin/uninstall.exe"},
      {"share wins over the tool's folder",
       {"kit/share/zipsetup/Setup.exe", "kit/bin/Setup.exe", "kit/bin/uninstall.exe"},
       {},
       "kit/share/zipsetup/Setup.exe",
       "kit/bin/uninstall.exe"},
      {"a plain package still gets the kit's uninstaller",
       {"kit/share/zipsetup/Setup.exe", "kit/share/zipsetup/uninstall.exe"},
       {"--package-only"},
       "",
       "kit/share/zipsetup/uninstall.exe"},
      {"--stub without an uninstaller beside it",
       {"other/Setup.exe", "kit/share/zipsetup/uninstall.exe"},
       {"--stub", "{stub}"},
       "other/Setup.exe",
       "kit/share/zipsetup/uninstall.exe"},
      {"no uninstaller anywhere",
       {"kit/share/zipsetup/Setup.exe"},
       {},
       "kit/share/zipsetup/Setup.exe",
       "",
       0,
       {"kit/share/zipsetup/uninstall.exe", "kit/bin/uninstall.exe"}},
      {"no stub anywhere",
       {"kit/share/zipsetup/uninstall.exe"},
       {},
       "",
       "",
       2,
       {"kit/share/zipsetup/Setup.exe", "kit/bin/Setup.exe"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    MakeSource(dir);
    ASSERT_TRUE(CreateDirectories(Under(dir.path(), "kit/bin")));
    for (const std::string& file : c.files) {
      ASSERT_TRUE(CreateDirectories(ParentFolder(Under(dir.path(), file))));
      const bool setup = LastComponent(file) == "Setup.exe";
      WriteWholeFile(Under(dir.path(), file),
                     setup ? testing::SetupProgram("MZ " + file) : "MZ " + file);
    }
    std::vector<std::string> command = {"build"};
    for (const std::string& option : c.options) {
      command.push_back(option == "{stub}" ? Under(dir.path(), "other/Setup.exe") : option);
    }
    const std::string out = dir.Join("MyApp-Setup.exe");
    command.insert(command.end(), {dir.Join("src"), "-o", out});
    const Result r = Zipsetup(command, Under(dir.path(), "kit/bin/zipsetup"));
    ASSERT_EQ(r.status, c.status) << r.err;
    // A missing part is named with every path looked at, best first.
    size_t at = 0;
    for (const std::string& path : c.named) {
      at = r.err.find("\"" + Under(dir.path(), path) + "\"", at);
      EXPECT_NE(at, std::string::npos) << "does not name " << path << " in order: " << r.err;
    }
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), c.named.empty() ? 0 : 1) << r.err;
    if (c.status != 0) {
      EXPECT_FALSE(FileExists(out));
      continue;
    }
    // The stub's code, which names the kit file it is, travels unchanged.
    const std::string built = ReadWholeFile(out);
    if (c.stub.empty()) {
      EXPECT_EQ(built.substr(0, 2), "PK");
    } else {
      EXPECT_NE(built.find("MZ " + c.stub + " " + marker), std::string::npos);
    }
    ASSERT_EQ(Zipsetup({"extract", out, dir.Join("x")}).status, 0);
    const std::string uninstaller = Under(dir.Join("x"), "uninstall.exe");
    EXPECT_EQ(FileExists(uninstaller) ? ReadWholeFile(uninstaller) : "",
              c.packed.empty() ? "" : "MZ " + c.packed);
  }
}

// Where the kit is looked for, for tools at the top of a file system too.
TEST(ToolTest, KitFolders) {
  struct Case {
    const char* executable;
    std::vector<std::string> folders;
  } cases[] = {
#ifdef _WIN32
      {"C:\\Tools\\ZipSetup\\zipsetup.exe", {"C:\\Tools\\share\\zipsetup", "C:\\Tools\\ZipSetup"}},
      {"C:\\Tools\\zipsetup.exe", {"C:\\share\\zipsetup", "C:\\Tools"}},
      {"C:\\zipsetup.exe", {"C:\\"}},
#else
      {"/usr/bin/zipsetup", {"/usr/share/zipsetup", "/usr/bin"}},
      {"/bin/zipsetup", {"/share/zipsetup", "/bin"}},
      {"/zipsetup", {"/"}},
#endif
      {"zipsetup", {}},
      {"", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tool::KitFolders(c.executable), c.folders) << c.executable;
  }
}

TEST(ToolTest, AnUninstallerThatCannotBePackedStopsTheBuild) {
  ScratchDir dir;
  MakeSource(dir);
  WriteWholeFile(dir.Join("readme.txt"), "not a program");
  ASSERT_TRUE(CreateDirectories(dir.Join("kit")));
  WriteWholeFile(Under(dir.path(), "kit/Setup.exe"), testing::SetupProgram("stub"));
  WriteWholeFile(Under(dir.path(), "kit/uninstall.exe"), "ELF, not a Windows program");
  const std::string kit_uninstaller = Under(dir.path(), "kit/uninstall.exe");
  struct Case {
    std::vector<std::string> options;
    std::string named;  // the file the one line names
    std::string executable = "";
  } cases[] = {
      {{"--package-only", "--uninstaller", dir.Join("missing.exe")}, dir.Join("missing.exe")},
      {{"--package-only", "--uninstaller", dir.Join("readme.txt")}, dir.Join("readme.txt")},
      {{"--package-only", "--uninstaller", dir.Join("kit")}, dir.Join("kit")},
      {{"--stub", Under(dir.path(), "kit/Setup.exe")}, kit_uninstaller},
      // The kit's own, found beside the tool.
      {{}, kit_uninstaller, Under(dir.path(), "kit/zipsetup")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    std::vector<std::string> command = {"build"};
    command.insert(command.end(), c.options.begin(), c.options.end());
    command.insert(command.end(), {dir.Join("src"), "-o", dir.Join("out.exe")});
    const Result r = Zipsetup(command, c.executable);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err.rfind("zipsetup: " + c.named + ": ", 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_FALSE(FileExists(dir.Join("out.exe")));
  }
}

// The option names that an options line ("  -o, --output OUTPUT   ...")
// describes; none for other lines.
std::vector<std::string> OptionsDescribedBy(const std::string& line) {
  std::vector<std::string> names;
  size_t at = 2;
  while (line.starts_with("  -") && at < line.size() && line[at] == '-') {
    const size_t end = line.find_first_of(" ,", at);
    names.push_back(line.substr(at, end - at));
    if (end == std::string::npos || line.compare(end, 2, ", ") != 0) break;
    at = end + 2;
  }
  return names;
}

// Each command's help, however asked for, on stdout with status 0. It
// describes exactly the options the command takes (each option is tried on
// the command line), and no line is wider than a terminal.
TEST(ToolTest, HelpDescribesEachCommandAndTheOptionsItTakes) {
  const std::vector<std::string> every_option = {
      "--password",    "--exclude",        "--stub",        "--package-only", "--icon",
      "--uninstaller", "--no-uninstaller", "--compression", "--level",        "-o",
      "--output"};
  const Result general = Zipsetup({"help"});
  EXPECT_EQ(general.status, 0);
  EXPECT_EQ(general.err, "");
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"--help"}, {"-h"}}) {
    const Result r = Zipsetup(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, general.out) << args[0];
  }
  for (const char* command : {"build", "list", "extract", "verify"}) {
    SCOPED_TRACE(command);
    EXPECT_NE(general.out.find("\n  " + std::string(command) + " "), std::string::npos)
        << "the general help names every command";
    const Result help = Zipsetup({"help", command});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.err, "");
    EXPECT_EQ(help.out.rfind("usage: zipsetup " + std::string(command) + " ", 0), 0u) << help.out;
    const std::vector<std::vector<std::string>> other_ways = {
        {command, "--help"},
        {command, "-h"},
        {"--help", command},
        // Help wins over a command line that is still being written.
        {command, "--password", "x", "--help", "--bogus"},
    };
    for (const std::vector<std::string>& args : other_ways) {
      const Result r = Zipsetup(args);
      EXPECT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.out, help.out);
      EXPECT_EQ(r.err, "");
    }
    std::set<std::string> described;
    for (const std::string& line : LinesOf(help.out)) {
      EXPECT_LE(line.size(), 80u) << line;
      for (const std::string& name : OptionsDescribedBy(line)) described.insert(name);
    }
    EXPECT_TRUE(described.contains("--help") && described.contains("-h")) << help.out;
    for (const std::string& option : every_option) {
      const Result r = Zipsetup({command, option, "value"});
      const bool taken = r.err.find("unknown option") == std::string::npos;
      EXPECT_EQ(described.contains(option), taken) << option << ": " << r.err;
    }
  }
}

// build's help describes every key of Info.txt (each one the setup reads)
// and the text encodings; the unknown-key warning sends the publisher there.
TEST(ToolTest, BuildHelpDescribesInfoTxt) {
  const std::string help = Zipsetup({"help", "build"}).out;
  std::set<std::string> described;
  for (const std::string& line : LinesOf(help)) {
    const size_t equals = line.find('=');
    if (!line.starts_with("  ") || line[2] == ' ' || line[2] == '-' ||
        equals == std::string::npos || line.find(' ', 2) < equals) {
      continue;
    }
    const std::string key = line.substr(2, equals - 2);
    described.insert(key);
    EXPECT_TRUE(ParseManifest(key + "=x").unknown_keys.empty()) << key << " is no key";
  }
  const std::set<std::string> keys = {"Title",        "Version",       "Win32",     "Win64",
                                      "WinArm64",     "WebPage",       "VSTPlugin", "Publisher",
                                      "PublisherURL", "SupportContact"};
  EXPECT_EQ(described, keys) << help;
  for (const char* words : {"UTF-8", "byte-order mark", "UTF-16"}) {
    EXPECT_NE(help.find(words), std::string::npos) << words;
  }

  ScratchDir dir;
  MakeSource(dir);
  WriteWholeFile(dir.Join("src/Info.txt"),
                 "Title=Demo\r\nVersion=1\r\nWin32=sub\\app.exe\r\nTitel=x\r\n");
  const Result r = Zipsetup(
      {"build", "--package-only", "--no-uninstaller", dir.Join("src"), "-o", dir.Join("p.dat")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("\"Titel\""), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("(see zipsetup help build)"), std::string::npos) << r.err;
}

// Help for what is no command is a usage error; a usage error names the
// help that tells what the command takes.
TEST(ToolTest, HelpForNoCommandIsAUsageError) {
  struct Case {
    std::vector<std::string> args;
    std::string points_to;
  } cases[] = {
      {{"help", "frobnicate"}, "(see zipsetup help)"},
      {{"help", "build", "list"}, "(see zipsetup help)"},
      {{"--help", "frobnicate"}, "(see zipsetup help)"},
      {{"frobnicate", "--help"}, "(see zipsetup help)"},
      {{"list", "--stub", "x", "p.dat"}, "(see zipsetup help list)"},
      {{"build", "src"}, "(see zipsetup help build)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Result r = Zipsetup(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.err.starts_with("zipsetup: command line: ")) << r.err;
    EXPECT_TRUE(r.err.ends_with(c.points_to + "\n")) << r.err;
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
      {"build", "--no-uninstaller", "--uninstaller", dir.Join("text.txt"), dir.path(), "-o",
       dir.Join("o.dat")},
      {"list", "--no-uninstaller", dir.Join("text.txt")},
      {"build", "--package-only", "--stub", dir.Join("text.txt"), dir.path(), "-o",
       dir.Join("o.exe")},
      {"list", "--package-only", dir.Join("text.txt")},
      {"--version", "extra"},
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
