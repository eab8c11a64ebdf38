// The Win32 system services against the real system (run under Wine here):
// shortcut files and registry values are read back through the system's own
// interfaces, processes report what they received.
#include <windows.h>

#include "system/error.h"
// windows.h first: the other system headers build on it.
#include <aclapi.h>
#include <gtest/gtest.h>
#include <objbase.h>
#include <sddl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cctype>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/file.h"
#include "system/folder.h"
#include "system/os_basics.h"
#include "system/path.h"
#include "system/thread.h"
#include "system/user_steps.h"
#include "system/win32/com_ptr.h"
#include "system/win32/hand_back_win32.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"
#include "test_paths.h"

namespace zipsetup::win32 {
namespace {

using testing::ReadUtf16File;
using testing::TempFolder;
using testing::TestProgramFolder;

class Win32ServicesTest : public ::testing::Test {
 protected:
  ComInit com_;
  Win32RemovalServices& services_ = Win32ServicesForRemoval();
};

// ---- privileges, folders, languages

TEST_F(Win32ServicesTest, WineRunsEveryProcessAsAnAdministrator) {
  EXPECT_TRUE(services_.IsAdministrator());
}

// 64-bit Windows is what the processor of the system (not of this process)
// is: a 64-bit build always sees it, a 32-bit build sees it under WOW64 and
// not on a 32-bit system (a 32-bit Wine prefix).
TEST_F(Win32ServicesTest, Windows64IsThe64BitSystemForEitherBuild) {
  SYSTEM_INFO native{};
  ::GetNativeSystemInfo(&native);
  const WORD arch = native.wProcessorArchitecture;
  const bool system64 = arch == PROCESSOR_ARCHITECTURE_AMD64 ||
                        arch == PROCESSOR_ARCHITECTURE_ARM64 || arch == PROCESSOR_ARCHITECTURE_IA64;
  EXPECT_EQ(services_.IsWindows64(), system64) << "native processor architecture " << arch;
  if (sizeof(void*) == 8) {
    EXPECT_TRUE(services_.IsWindows64());
  }
}

TEST_F(Win32ServicesTest, SpecialFoldersExistAndEndInOneBackslash) {
  for (int csidl : {kCsidlDesktopDirectory, kCsidlLocalAppData, kCsidlProgramFiles}) {
    SCOPED_TRACE(csidl);
    const std::string path = services_.SpecialFolderPath(csidl, Create::kYes);
    ASSERT_GE(path.size(), 4u);
    EXPECT_EQ(path.back(), '\\');
    EXPECT_NE(path[path.size() - 2], '\\');
    EXPECT_TRUE(DirectoryExists(path));
  }
}

TEST_F(Win32ServicesTest, AnUnknownFolderGivesEmptyText) {
  EXPECT_EQ(services_.SpecialFolderPath(0x7F, Create::kNo), "");
}

// A volume's cluster is a whole number of sectors, a power of two of at least
// 512 bytes, the same for any folder on it; a folder that cannot be asked
// about gives the common size.
TEST_F(Win32ServicesTest, TheClusterSizeIsTheVolumes) {
  const std::string folder = TestProgramFolder();
  const int64_t cluster = services_.ClusterSize(folder);
  EXPECT_GE(cluster, 512);
  EXPECT_EQ(cluster & (cluster - 1), 0) << cluster;
  EXPECT_EQ(services_.ClusterSize(JoinPath(folder, "..")), cluster);
  EXPECT_EQ(services_.ClusterSize("Q:\\no such\\volume"), kUnknownClusterSize);
}

TEST_F(Win32ServicesTest, KeyboardLanguageNamesNameTheInstalledLayouts) {
  const std::string names = services_.KeyboardLanguageNames();
  EXPECT_FALSE(names.empty());
  EXPECT_NE(names.front(), ' ');
  EXPECT_NE(names.back(), ' ');
  // Wine's prefix here has an English layout only.
  EXPECT_FALSE(NamesPersianKeyboard(names)) << names;
}

TEST_F(Win32ServicesTest, GuidsAreNewAndInRegistryForm) {
  const std::string a = services_.NewGuid();
  const std::string b = services_.NewGuid();
  EXPECT_NE(a, b);
  ASSERT_EQ(a.size(), 38u);
  EXPECT_EQ(a.front(), '{');
  EXPECT_EQ(a.back(), '}');
  for (size_t i = 1; i < 37; ++i) {
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      EXPECT_EQ(a[i], '-') << a;
    } else {
      EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(a[i])) || (a[i] >= 'A' && a[i] <= 'F'))
          << a;
    }
  }
  const GUID known = {0x0a1b2c3d, 0x4e5f, 0x6a7b, {0x8c, 0x9d, 0xae, 0xbf, 0xc0, 0xd1, 0xe2, 0xf3}};
  EXPECT_EQ(RegistryGuidText(known), "{0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3}");
}

TEST_F(Win32ServicesTest, TodayIsAPlausibleLocalDate) {
  const LocalDate today = services_.Today();
  EXPECT_GE(today.year, 2020);
  EXPECT_GE(today.month, 1);
  EXPECT_LE(today.month, 12);
  EXPECT_GE(today.day, 1);
  EXPECT_LE(today.day, 31);
}

// ---- processes

TEST(ProgramCommandLineTest, QuotesEachPartWithASpaceAndNoQuote) {
  struct Case {
    const char* exe;
    const char* parameters;
    const char* expected;
  };
  const Case cases[] = {
      {"C:\\Program Files\\App\\app.exe", "a b", "\"C:\\Program Files\\App\\app.exe\" \"a b\""},
      {"C:\\App\\app.exe", "", "C:\\App\\app.exe "},
      {"C:\\App\\app.exe", "-x", "C:\\App\\app.exe -x"},
      {"cmd.exe", "/c mkdir \"C:\\A B\" && cd \"C:\\A B\"",
       "cmd.exe /c mkdir \"C:\\A B\" && cd \"C:\\A B\""},
      {"\"C:\\Odd Place\\x.exe\"", "a b", "\"C:\\Odd Place\\x.exe\" \"a b\""},
  };
  for (const Case& c : cases) EXPECT_EQ(ProgramCommandLine(c.exe, c.parameters), c.expected);
}

// Polls `done` every 50 ms for up to 10 s.
template <typename Done>
bool Poll(Done done) {
  for (int i = 0; i < 200; ++i) {
    if (done()) return true;
    Sleep(50);
  }
  return false;
}

class RunProgramTest : public Win32ServicesTest {
 protected:
  void SetUp() override {
    // The helper lives beside this test; a copy in a folder with a space
    // tests the quoting.
    const std::string original = TestProgramFolder() + "zs_test_child.exe";
    ASSERT_TRUE(FileExists(original)) << original;
    spaced_ = folder_.path() + "\\dir with space";
    ASSERT_TRUE(CreateDirectories(spaced_));
    child_ = spaced_ + "\\child program.exe";
    ASSERT_TRUE(CopyFileW(Widen(original).c_str(), Widen(child_).c_str(), FALSE));
    report_ = folder_.path() + "\\report.txt";
    SetEnvironmentVariableW(L"ZS_CHILD_REPORT", Widen(report_).c_str());
  }
  void TearDown() override { SetEnvironmentVariableW(L"ZS_CHILD_REPORT", nullptr); }

  // The child's report: its command line, then its arguments, one per line.
  std::vector<std::string> Report() {
    std::vector<std::string> lines;
    std::string text = ReadUtf16File(report_);
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      lines.push_back(text.substr(start, end - start));
    }
    lines.push_back(text.substr(start));
    return lines;
  }

  TempFolder folder_{"zs-run"};
  std::string spaced_;
  std::string child_;
  std::string report_;
};

TEST_F(RunProgramTest, WaitingGivesTheExitCodeUnchanged) {
  for (int code : {0, 3, 259, 1234}) {
    EXPECT_EQ(services_.RunProgram(child_, std::to_string(code), Visibility::kHidden,
                                   Waiting::kUntilExit),
              code);
  }
}

TEST_F(RunProgramTest, NotWaitingGivesZeroWhileTheChildRuns) {
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(services_.RunProgram(child_, "sleep 3000", Visibility::kHidden, Waiting::kNoWait), 0);
  EXPECT_LT(GetTickCount64() - start, 2500u);
}

TEST_F(RunProgramTest, AMissingProgramGivesNothing) {
  EXPECT_EQ(services_.RunProgram(spaced_ + "\\no such program.exe", "", Visibility::kShown,
                                 Waiting::kUntilExit),
            std::nullopt);
  EXPECT_EQ(services_.RunProgram("", "", Visibility::kHidden, Waiting::kNoWait), std::nullopt);
}

TEST_F(RunProgramTest, TheChildReceivesTheQuotedCommandLine) {
  ASSERT_EQ(services_.RunProgram(child_, "7 b", Visibility::kHidden, Waiting::kUntilExit), 7);
  const auto report = Report();
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report[0], "\"" + child_ + "\" \"7 b\"");
  EXPECT_EQ(report[1], "7 b");  // one argument: the space is inside the quotes
}

TEST_F(RunProgramTest, ParametersWithAQuotePassUnchanged) {
  ASSERT_EQ(services_.RunProgram(child_, "5 \"x y\" z", Visibility::kHidden, Waiting::kUntilExit),
            5);
  const auto report = Report();
  ASSERT_EQ(report.size(), 4u);
  EXPECT_EQ(report[0], "\"" + child_ + "\" 5 \"x y\" z");
  EXPECT_EQ(report[1], "5");
  EXPECT_EQ(report[2], "x y");
  EXPECT_EQ(report[3], "z");
}

TEST_F(RunProgramTest, AnAdministratorRunsTheProgramDirectly) {
  ASSERT_TRUE(services_.IsAdministrator());
  EXPECT_TRUE(
      services_.RunAsAdministrator(0, child_, "0", Visibility::kHidden, Waiting::kUntilExit));
  EXPECT_EQ(Report()[0], "\"" + child_ + "\" 0");
  // Success means status 0: an exit code of 4 is a failure.
  EXPECT_FALSE(
      services_.RunAsAdministrator(0, child_, "4", Visibility::kHidden, Waiting::kUntilExit));
}

TEST_F(RunProgramTest, AnElevatedStartPassesFileAndParameters) {
  // Wine grants "runas" without a prompt: the child runs with our parameters.
  for (ProcessHandle handle : {ProcessHandle::kNotRequested, ProcessHandle::kRequested}) {
    DeleteFileAt(report_);
    ASSERT_TRUE(
        services_.RunElevated(0, child_, "\"C:\\Dest Folder\\App\"", Visibility::kHidden, handle));
    ASSERT_TRUE(Poll([&] { return Report().size() == 2; }));
    EXPECT_EQ(Report()[1], "C:\\Dest Folder\\App");
  }
}

TEST_F(RunProgramTest, AFailedElevatedStartIsFalseAndSilent) {
  EXPECT_FALSE(services_.RunElevated(0, spaced_ + "\\missing.exe", "", Visibility::kHidden,
                                     ProcessHandle::kNotRequested));
  EXPECT_FALSE(services_.RunElevated(0, spaced_ + "\\missing.exe", "", Visibility::kShown,
                                     ProcessHandle::kRequested));
}

// ---- shortcuts

struct LinkFacts {
  std::string target;
  std::string working_folder;
  bool run_as = false;
};

LinkFacts ReadLink(const std::string& path) {
  LinkFacts facts;
  ComPtr<IShellLinkW> link;
  EXPECT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IShellLinkW, link.put_void())));
  if (!link) return facts;
  const auto file = link.As<IPersistFile>();
  const auto data = link.As<IShellLinkDataList>();
  EXPECT_TRUE(file && data);
  if (!file || !data) return facts;
  EXPECT_TRUE(SUCCEEDED(file->Load(Widen(path).c_str(), STGM_READ)));
  wchar_t text[MAX_PATH] = {};
  link->GetPath(text, MAX_PATH, nullptr, SLGP_RAWPATH);
  facts.target = Narrow(text);
  text[0] = L'\0';
  link->GetWorkingDirectory(text, MAX_PATH);
  facts.working_folder = Narrow(text);
  DWORD flags = 0;
  data->GetFlags(&flags);
  facts.run_as = (flags & SLDF_RUNAS_USER) != 0;
  return facts;
}

// The LinkFlags field of a .lnk file's header, straight from its bytes.
uint32_t RawLinkFlags(const std::string& path) {
  UniqueFileHandle file(CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, 0, nullptr));
  unsigned char header[0x18] = {};
  DWORD got = 0;
  if (!file || !ReadFile(file.get(), header, sizeof header, &got, nullptr) ||
      got != sizeof header) {
    ADD_FAILURE() << "cannot read " << path;
    return 0;
  }
  return header[0x14] | header[0x15] << 8 | header[0x16] << 16 | uint32_t{header[0x17]} << 24;
}

// Whether the system's own link object keeps SLDF_RUNAS_USER through a save and
// a load (Wine's drops it).
bool SystemKeepsRunAsFlag() {
  ComPtr<IShellLinkW> link;
  if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                              link.put_void()))) {
    return false;
  }
  const auto data = link.As<IShellLinkDataList>();
  const auto file = link.As<IPersistFile>();
  if (!data || !file) return false;
  testing::TempFolder folder("zs-probe");
  const std::wstring path = Widen(folder.path() + "\\probe.lnk");
  link->SetPath(L"C:\\probe.exe");
  data->SetFlags(SLDF_RUNAS_USER);
  if (FAILED(file->Save(path.c_str(), FALSE))) return false;
  return (RawLinkFlags(Narrow(path)) & SLDF_RUNAS_USER) != 0;
}

class ShortcutTest : public Win32ServicesTest {
 protected:
  void TearDown() override {
    for (const auto& path : written_) DeleteFileAt(path);
  }
  std::string Create(const std::string& target, const std::string& title, bool admin,
                     Desktop desktop = Desktop::kUser) {
    std::string link_path = services_.CreateDesktopShortcut(target, title, admin, desktop);
    if (!link_path.empty()) written_.push_back(link_path);
    return link_path;
  }
  std::vector<std::string> written_;
};

TEST_F(ShortcutTest, WritesTargetWorkingFolderAndRunAsFlag) {
  const std::string desktop = services_.SpecialFolderPath(kCsidlDesktopDirectory, Create::kYes);
  for (bool admin : {false, true}) {
    SCOPED_TRACE(admin);
    const std::string title = std::string("ZipSetup Test J\xC3\xBCrgen ") + (admin ? "A" : "U");
    const std::string target = "C:\\Program Files\\J\xC3\xBCrgen App\\bin\\app.exe";
    const std::string link = Create(target, title, admin);
    EXPECT_EQ(link, desktop + title + ".lnk");
    ASSERT_TRUE(FileExists(link));
    const LinkFacts facts = ReadLink(link);
    EXPECT_EQ(facts.target, target);
    EXPECT_EQ(facts.working_folder, "C:\\Program Files\\J\xC3\xBCrgen App\\bin\\");
    if (SystemKeepsRunAsFlag()) {
      EXPECT_EQ(facts.run_as, admin);
      EXPECT_EQ((RawLinkFlags(link) & SLDF_RUNAS_USER) != 0, admin);
    }
  }
  if (!SystemKeepsRunAsFlag()) {
    GTEST_SKIP() << "this system's link object does not save the run-as flag (Wine): "
                    "target and working folder checked, the flag not";
  }
}

// An install for every user puts its shortcut on the desktop they share.
TEST_F(ShortcutTest, TheCommonDesktopIsTheOneAllUsersShare) {
  const std::string common =
      services_.SpecialFolderPath(kCsidlCommonDesktopDirectory, Create::kYes);
  ASSERT_FALSE(common.empty());
  ASSERT_NE(common, services_.SpecialFolderPath(kCsidlDesktopDirectory, Create::kYes));
  const std::string link =
      Create("C:\\Apps\\All\\all.exe", "ZipSetup Test Common", true, Desktop::kCommon);
  EXPECT_EQ(link, common + "ZipSetup Test Common.lnk");
  ASSERT_TRUE(FileExists(link));
  EXPECT_EQ(ReadLink(link).target, "C:\\Apps\\All\\all.exe");
}

TEST_F(ShortcutTest, ASecondShortcutOfTheSameTitleReplacesTheFirst) {
  const std::string first = Create("C:\\One\\one.exe", "ZipSetup Test Twice", true);
  const std::string second = Create("C:\\Two\\two.exe", "ZipSetup Test Twice", false);
  EXPECT_EQ(first, second);
  const LinkFacts facts = ReadLink(second);
  EXPECT_EQ(facts.target, "C:\\Two\\two.exe");
  EXPECT_FALSE(facts.run_as);
}

TEST_F(ShortcutTest, AForbiddenNameWritesNothingButNamesThePath) {
  const std::string link = Create("C:\\App\\app.exe", "ZipSetup Test?", false);
  EXPECT_NE(link.find("ZipSetup Test?.lnk"), std::string::npos) << link;
  EXPECT_FALSE(FileExists(link));
}

// What the uninstaller reads to tell whose a shortcut is: the target as
// written; nothing for a file that is no shell link, or none at all.
TEST_F(ShortcutTest, TheTargetReadsBackAsWritten) {
  const std::string target = "C:\\Program Files\\J\xC3\xBCrgen App 2\\app.exe";
  const std::string link = Create(target, "ZipSetup Test Target", false);
  ASSERT_TRUE(FileExists(link));
  EXPECT_EQ(services_.ShortcutTarget(link), target);

  {
    const UniqueFileHandle file(CreateFileW(Widen(link).c_str(), GENERIC_WRITE, 0, nullptr,
                                            CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_NE(file.get(), INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file.get(), "not a shell link", 16, &written, nullptr));
  }
  EXPECT_EQ(services_.ShortcutTarget(link), std::nullopt);
  DeleteFileAt(link);
  EXPECT_EQ(services_.ShortcutTarget(link), std::nullopt);
}

// ---- registry writer

class RegistryWriterTest : public Win32ServicesTest {
 protected:
  void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, Widen(base_).c_str()); }

  // The REG_SZ value under HKCU\<path>, or "<missing>".
  static std::string Value(const std::string& path, const std::string& name) {
    wchar_t data[512] = {};
    DWORD size = sizeof data;
    if (RegGetValueW(HKEY_CURRENT_USER, Widen(path).c_str(), Widen(name).c_str(), RRF_RT_REG_SZ,
                     nullptr, data, &size) != ERROR_SUCCESS) {
      return "<missing>";
    }
    return Narrow(data);
  }

  std::string base_ = "Software\\ZipSetupTest-" + std::to_string(GetCurrentProcessId());
};

TEST_F(RegistryWriterTest, WritesStringsBelowTheOpenedKey) {
  auto writer = services_.NewRegistryWriter();
  ASSERT_TRUE(writer->OpenKey("\\" + base_ + "\\Uninstall\\{X}", Create::kYes));
  writer->WriteString("DisplayName", "J\xC3\xBCrgen's App");
  writer->WriteString("Empty", "");
  EXPECT_EQ(Value(base_ + "\\Uninstall\\{X}", "DisplayName"), "J\xC3\xBCrgen's App");
  EXPECT_EQ(Value(base_ + "\\Uninstall\\{X}", "Empty"), "");
}

TEST_F(RegistryWriterTest, WritesDwordsAndThrowsWithoutAKey) {
  auto writer = services_.NewRegistryWriter();
  try {
    writer->WriteDword("NoModify", 1);
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("NoModify"), std::string::npos) << error.what();
  }
  ASSERT_TRUE(writer->OpenKey("\\" + base_, Create::kYes));
  writer->WriteDword("EstimatedSize", 0xFFFFFFFEu);
  writer->WriteDword("NoModify", 1);
  for (const auto& [name, want] :
       {std::pair<const wchar_t*, DWORD>{L"EstimatedSize", 0xFFFFFFFEu}, {L"NoModify", 1}}) {
    DWORD data = 0, type = 0, size = sizeof data;
    ASSERT_EQ(RegGetValueW(HKEY_CURRENT_USER, Widen(base_).c_str(), name, RRF_RT_ANY, &type, &data,
                           &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(data, want);
  }
}

TEST_F(RegistryWriterTest, PathsCountFromTheOpenKeyUnlessTheyStartWithABackslash) {
  auto writer = services_.NewRegistryWriter();
  ASSERT_TRUE(writer->OpenKey(base_, Create::kYes));  // no key open yet: from the root
  ASSERT_TRUE(writer->OpenKey("Inner", Create::kYes));
  writer->WriteString("Where", "below the open key");
  ASSERT_TRUE(writer->OpenKey("\\" + base_ + "\\Top", Create::kYes));
  writer->WriteString("Where", "below the root");
  EXPECT_EQ(Value(base_ + "\\Inner", "Where"), "below the open key");
  EXPECT_EQ(Value(base_ + "\\Top", "Where"), "below the root");
}

TEST_F(RegistryWriterTest, AFailedOpenKeepsThePreviousKey) {
  auto writer = services_.NewRegistryWriter();
  ASSERT_TRUE(writer->OpenKey("\\" + base_, Create::kYes));
  EXPECT_FALSE(writer->OpenKey("\\" + base_ + "\\Missing", Create::kNo));
  writer->WriteString("Still", "here");
  EXPECT_EQ(Value(base_, "Still"), "here");
  EXPECT_EQ(Value(base_ + "\\Missing", "Still"), "<missing>");
}

TEST_F(RegistryWriterTest, WritingWithoutAKeyThrowsNamingTheValue) {
  auto writer = services_.NewRegistryWriter();
  try {
    writer->WriteString("DisplayVersion", "1.0");
    FAIL() << "no error";
  } catch (const Error& error) {
    EXPECT_NE(std::string(error.what()).find("DisplayVersion"), std::string::npos) << error.what();
  }
}

TEST_F(RegistryWriterTest, TheLocalMachineRootIsWritableForAnAdministrator) {
  auto writer = services_.NewRegistryWriter();
  writer->SetRoot(RegistryRoot::kLocalMachine);
  ASSERT_TRUE(writer->OpenKey("\\" + base_, Create::kYes));
  writer->WriteString("Root", "HKLM");
  wchar_t data[64] = {};
  DWORD size = sizeof data;
  EXPECT_EQ(RegGetValueW(HKEY_LOCAL_MACHINE, Widen(base_).c_str(), L"Root", RRF_RT_REG_SZ, nullptr,
                         data, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(Narrow(data), "HKLM");
  EXPECT_EQ(Value(base_, "Root"), "<missing>");
  RegDeleteTreeW(HKEY_LOCAL_MACHINE, Widen(base_).c_str());
}

TEST_F(RegistryWriterTest, AnEntryReadsBackAsItsStringsAndGoesWithEverythingBelowIt) {
  const std::string entry = "\\" + base_ + "\\{X}";
  auto writer = services_.NewRegistryWriter();
  ASSERT_TRUE(writer->OpenKey(entry, Create::kYes));
  writer->WriteString("DisplayName", "J\xC3\xBCrgen's App");
  writer->WriteString("InstallLocation", "C:\\Apps\\App");
  // A value of another type is left out; a key below goes with the entry.
  UniqueKey key;
  ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, Widen(base_ + "\\{X}").c_str(), 0, KEY_ALL_ACCESS,
                          key.put()),
            ERROR_SUCCESS);
  const DWORD number = 7;
  RegSetValueExW(key.get(), L"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                 sizeof number);
  UniqueKey below;
  RegCreateKeyExW(key.get(), L"Below", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, below.put(),
                  nullptr);
  below.reset();
  key.reset();

  // The keys directly below, by name: the entry's own subkey is not one.
  EXPECT_EQ(services_.RegistrySubkeys(RegistryRoot::kCurrentUser, "\\" + base_),
            std::vector<std::string>{"{X}"});
  EXPECT_EQ(services_.RegistrySubkeys(RegistryRoot::kCurrentUser, entry),
            std::vector<std::string>{"Below"});
  EXPECT_FALSE(services_.RegistrySubkeys(RegistryRoot::kCurrentUser, entry + "\\Missing"));

  const auto values = services_.ReadRegistryStrings(RegistryRoot::kCurrentUser, entry);
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, (std::map<std::string, std::string>{{"DisplayName", "J\xC3\xBCrgen's App"},
                                                         {"InstallLocation", "C:\\Apps\\App"}}));
  EXPECT_FALSE(services_.ReadRegistryStrings(RegistryRoot::kLocalMachine, entry));

  EXPECT_EQ(services_.DeleteRegistryKey(RegistryRoot::kCurrentUser, entry), Removal::kRemoved);
  EXPECT_FALSE(services_.ReadRegistryStrings(RegistryRoot::kCurrentUser, entry));
  EXPECT_EQ(services_.DeleteRegistryKey(RegistryRoot::kCurrentUser, entry), Removal::kMissing);
}

// ---- the uninstaller's copy of itself

// The access rules of `path` in their text form ("D:P(A;...)"); empty on failure.
std::string AccessRulesOf(const std::string& path) {
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetNamedSecurityInfoW(Widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
    return {};
  }
  const UniqueLocal owned(descriptor);
  LPWSTR text = nullptr;
  if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
          descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
    return {};
  }
  const UniqueLocal owned_text(text);
  return Narrow(text);
}

// Writes a copy's report complete or not at all: beside, then renamed.
bool WriteCopyReport(const std::string& report, const std::string& text) {
  {
    File file = File::Open(report + ".part", File::Mode::kCreateOrTruncate);
    if (!file.Write(text.data(), text.size())) return false;
  }
  return MoveFileW(Widen(report + ".part").c_str(), Widen(report).c_str()) != FALSE;
}

// Runs only inside the copy that the next test starts: it reports where it
// runs, whether its starter has ended and who may change its folder, then
// leaves its folder as the uninstaller's copy does.
TEST(TemporaryCopyChild, ReportsWhereItRuns) {
  const std::string report = EnvironmentText("ZS_COPY_REPORT");
  if (report.empty()) GTEST_SKIP() << "run by the temporary copy test only";
  const bool ended = Win32ServicesForRemoval().WaitForStarter(100);
  wchar_t folder[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, folder);
  const std::string text = ModuleFileName() + "\n" + Narrow(folder) + "\n" +
                           (ended ? "ended" : "running") + "\n" +
                           AccessRulesOf(ParentFolder(ModuleFileName()));
  ASSERT_TRUE(WriteCopyReport(report, text));
  Win32ServicesForRemoval().LeaveOwnFolder();
}

// The lines of the report a copy writes into `report` (waited for up to 30 s).
std::vector<std::string> CopyReport(const std::string& report) {
  for (int i = 0; i < 300 && !FileExists(report); ++i) Sleep(100);
  std::vector<std::string> lines;
  if (!FileExists(report)) return lines;
  File file = File::Open(report, File::Mode::kRead);
  std::string text(static_cast<size_t>(file.Size().ValueOrThrow()), '\0');
  if (!file.ReadAt(0, text.data(), text.size())) return lines;
  for (size_t at = 0;;) {
    const size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return lines;
}

// Runs only inside the copy that the test after next starts: it leaves its
// folder first, as the uninstaller's copy does, reports its process, its
// folder and where its file now lies, and waits to be stopped.
TEST(TemporaryCopyChild, WaitsToBeStopped) {
  const std::string report = EnvironmentText("ZS_STOPPED_COPY_REPORT");
  if (report.empty()) GTEST_SKIP() << "run by the stopped copy test only";
  Win32ServicesForRemoval().LeaveOwnFolder();
  const std::string keeper = EnvironmentText("ZIPSETUP_COPY_FILE");
  wchar_t lies[MAX_PATH + 1] = {};
  const HANDLE handle = reinterpret_cast<HANDLE>(std::stoull(keeper));
  const DWORD n = GetFinalPathNameByHandleW(handle, lies, MAX_PATH + 1, FILE_NAME_NORMALIZED);
  ASSERT_TRUE(n > 0 && n <= MAX_PATH);
  std::wstring where(lies, n);
  if (where.starts_with(L"\\\\?\\")) where.erase(0, 4);
  const std::string text = std::to_string(GetCurrentProcessId()) + "\n" +
                           ParentFolder(ModuleFileName()) + "\n" + Narrow(where);
  ASSERT_TRUE(WriteCopyReport(report, text));
  Sleep(60000);
}

TEST_F(Win32ServicesTest, ATemporaryCopyRunsFromAPrivateFolderAndGoesWithItWhenItEnds) {
  EXPECT_FALSE(services_.WaitForStarter(0)) << "this process is no copy";
  TempFolder folder("zs-copy");
  const std::string report = folder.path() + "\\report.txt";
  SetEnvironmentVariableW(L"ZS_COPY_REPORT", Widen(report).c_str());
  const bool started = services_.StartTemporaryCopy("--gtest_filter=TemporaryCopyChild.*");
  SetEnvironmentVariableW(L"ZS_COPY_REPORT", nullptr);
  ASSERT_TRUE(started);
  const std::vector<std::string> lines = CopyReport(report);
  ASSERT_EQ(lines.size(), 4u);
  wchar_t temp[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH + 1, temp);
  // In a folder of its own inside the temporary folder, never in the
  // temporary folder itself, where anyone may put a library beside it.
  const std::string own_folder = ParentFolder(lines[0]);
  EXPECT_TRUE(SamePath(ParentFolder(own_folder), Narrow(temp))) << lines[0];
  EXPECT_EQ(LastComponent(lines[0]), LastComponent(ModuleFileName()));
  EXPECT_TRUE(SamePath(lines[1], Narrow(temp))) << lines[1];
  EXPECT_EQ(lines[2], "running");  // this process, its starter, still runs
  // Only the user, the administrators and the system may in. (Wine keeps
  // neither the protection flag nor an entry for the administrators, whose
  // member every process is there; Windows shows "D:P" and all three.)
  const std::string& rules = lines[3];
  EXPECT_NE(rules.find("(A;OICI;FA;;;SY)"), std::string::npos) << rules;
  EXPECT_NE(rules.find("(A;OICI;FA;;;S-1-5-21-"), std::string::npos) << rules;
  for (size_t at = 0; (at = rules.find('(', at)) != std::string::npos; ++at) {
    const std::string entry = rules.substr(at, rules.find(')', at) - at + 1);
    const bool ours = entry.ends_with(";SY)") || entry.ends_with(";BA)") ||
                      entry.find(";S-1-5-21-") != std::string::npos;
    EXPECT_TRUE(ours && entry.starts_with("(A;")) << entry << " in " << rules;
  }
  // The copy's file and its folder go once the copy has ended.
  for (int i = 0; i < 100 && (FileExists(lines[0]) || DirectoryExists(own_folder)); ++i) Sleep(100);
  EXPECT_FALSE(FileExists(lines[0])) << lines[0];
  EXPECT_FALSE(DirectoryExists(own_folder)) << own_folder;
}

TEST_F(Win32ServicesTest, AStoppedTemporaryCopyLeavesNothing) {
  TempFolder folder("zs-copy");
  const std::string report = folder.path() + "\\report.txt";
  SetEnvironmentVariableW(L"ZS_STOPPED_COPY_REPORT", Widen(report).c_str());
  const bool started = services_.StartTemporaryCopy("--gtest_filter=TemporaryCopyChild.*");
  SetEnvironmentVariableW(L"ZS_STOPPED_COPY_REPORT", nullptr);
  ASSERT_TRUE(started);
  const std::vector<std::string> lines = CopyReport(report);
  ASSERT_EQ(lines.size(), 3u);
  // The folder went before the copy did anything else; its file lies
  // elsewhere, still held.
  EXPECT_FALSE(DirectoryExists(lines[1])) << lines[1];
  EXPECT_TRUE(FileExists(lines[2])) << lines[2];
  const UniqueHandle copy(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                      static_cast<DWORD>(std::stoul(lines[0]))));
  ASSERT_TRUE(copy);
  ASSERT_TRUE(TerminateProcess(copy.get(), 9));
  ASSERT_EQ(WaitForSingleObject(copy.get(), 10000), WAIT_OBJECT_0);
  // Stopped, it leaves no file: the handle that made it deletes it.
  for (int i = 0; i < 100 && FileExists(lines[2]); ++i) Sleep(100);
  EXPECT_FALSE(FileExists(lines[2])) << lines[2];
}

// ---- why a file cannot be opened

TEST(FileFailureTest, AFileAnotherProgramHoldsIsInUse) {
  TempFolder scratch("zs-held");
  const std::string path = scratch.path() + "\\held.txt";
  ASSERT_TRUE(File::Open(path, File::Mode::kCreateExclusive).Close());
  const UniqueFileHandle held(
      CreateFileW(Widen(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  try {
    File::Open(path, File::Mode::kRead);
    ADD_FAILURE() << "opened";
  } catch (const FileError& error) {
    EXPECT_EQ(error.kind(), FileFault::kInUse) << error.what();
    EXPECT_EQ(error.code(), static_cast<int>(ERROR_SHARING_VIOLATION));
  }
}

TEST_F(Win32ServicesTest, HeldFilesAreThoseAnotherHandleHolds) {
  TempFolder scratch("zs-held");
  const std::string held = scratch.path() + "\\held.dll";
  const std::string shared = scratch.path() + "\\shared.dll";
  const std::string free = scratch.path() + "\\free.dll";
  for (const std::string& path : {held, shared, free}) {
    ASSERT_TRUE(File::Open(path, File::Mode::kCreateExclusive).Close());
  }
  const UniqueFileHandle reading(
      CreateFileW(Widen(held).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  // Even a handle that shares everything keeps the file from being replaced
  // whole by this run.
  const UniqueFileHandle sharing(CreateFileW(Widen(shared).c_str(), GENERIC_READ,
                                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                             nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reading);
  ASSERT_TRUE(sharing);
  const std::vector<HeldFile> found =
      services_.HeldFiles({free, held, scratch.path() + "\\missing.dll", shared});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].path, held);
  EXPECT_EQ(found[1].path, shared);
}

// ---- why a removal fails

TEST(FolderRemovalTest, SaysWhyAnEntryStays) {
  TempFolder scratch("zs-remove");
  const Folder folder = Folder::Open(scratch.path());

  // Open elsewhere without delete sharing.
  ASSERT_TRUE(CreateDirectories(scratch.path() + "\\full"));
  ASSERT_TRUE(CreateDirectories(scratch.path() + "\\other\\inner"));
  ASSERT_TRUE(File::Open(scratch.path() + "\\full\\x.txt", File::Mode::kCreateExclusive).Close());
  const UniqueFileHandle held(CreateFileW(Widen(scratch.path() + "\\full\\x.txt").c_str(),
                                          GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                          nullptr));
  ASSERT_TRUE(held);
  const Folder full = folder.OpenFolder("full");
  EXPECT_EQ(full.RemoveFile("x.txt"), Removal::kInUse);
  EXPECT_EQ(folder.RemoveEmptyFolder("full"), Removal::kInUse);  // this test holds it open
  EXPECT_EQ(folder.RemoveEmptyFolder("other"), Removal::kNotEmpty);
  EXPECT_EQ(folder.RemoveFile("missing.txt"), Removal::kMissing);
  EXPECT_EQ(folder.RemoveFile("other"), Removal::kWrongKind);

  // A running program's file.
  const std::string program = scratch.path() + "\\running.exe";
  ASSERT_TRUE(CopyFileW(Widen(TestProgramFolder() + "zs_test_child.exe").c_str(),
                        Widen(program).c_str(), TRUE));
  ASSERT_EQ(
      Win32Services().RunProgram(program, "sleep 2000", Visibility::kHidden, Waiting::kNoWait), 0);
  EXPECT_EQ(folder.RemoveFile("running.exe"), Removal::kInUse);
  // Once it has ended, it goes.
  Removal removal = Removal::kInUse;
  for (int i = 0; i < 100 && removal != Removal::kRemoved; ++i) {
    removal = folder.RemoveFile("running.exe");
    if (removal != Removal::kRemoved) Sleep(100);
  }
  EXPECT_EQ(removal, Removal::kRemoved);
}

}  // namespace
}  // namespace zipsetup::win32

// ---- the elevated restart hands the user's steps back

namespace zipsetup::win32 {
namespace {

// What the starter was asked to do, answered as a real starter would.
class RecordingSteps : public UserSteps {
 public:
  std::string CreateDesktopShortcut(const std::string& target, const std::string& title,
                                    bool run_as_admin) override {
    asked.push_back("shortcut " + target + " " + title + (run_as_admin ? " admin" : ""));
    return "C:\\users\\desktop\\" + title + ".lnk";
  }
  bool Launch(const std::string& executable) override {
    asked.push_back("launch " + executable);
    return true;
  }
  bool OpenAddress(const std::string& address) override {
    asked.push_back("open " + address);
    return false;
  }
  std::vector<std::string> asked;
};

std::string LongAddress() {
  std::string address = "https://example.com/";
  for (int i = 0; i < 900; ++i) address += std::to_string(i % 10) + "abcdefghi";
  return address;
}

// Runs only inside the restart that the next test starts: it asks its
// starter for each step and fails unless each answer comes back as sent.
TEST(HandBackChild, AsksItsStarter) {
  const std::string command_line = Narrow(GetCommandLineW());
  const size_t at = command_line.find("/HANDBACK=");
  if (at == std::string::npos) GTEST_SKIP() << "run by the hand-back test only";
  const std::string name = command_line.substr(at + 10, command_line.find(' ', at) - at - 10);
  std::unique_ptr<UserStepsChannel> channel = ConnectHandBack(name);
  ASSERT_TRUE(channel) << name;
  HandedBackUserSteps steps(channel.get());
  EXPECT_EQ(steps.CreateDesktopShortcut("C:\\Apps\\Jürgen's App\\app.exe", "App", true),
            "C:\\users\\desktop\\App.lnk");
  EXPECT_TRUE(steps.Launch("C:\\Apps\\Jürgen's App\\app.exe"));
  // Longer than one read of the pipe: it arrives whole all the same.
  EXPECT_FALSE(steps.OpenAddress(LongAddress()));
}

TEST_F(Win32ServicesTest, AnElevatedRestartHandsItsUsersStepsBackToItsStarter) {
  SystemServices& setup = Win32Services();
  RecordingSteps starter;
  setup.ServeElevatedRestart(starter);  // nothing started yet: returns at once
  ASSERT_TRUE(setup.StartElevatedRestart(0, ModuleFileName(),
                                         "--gtest_filter=HandBackChild.* --gtest_color=no"));
  // Serves until the restart has ended.
  setup.ServeElevatedRestart(starter);
  ASSERT_EQ(starter.asked.size(), 3u);
  EXPECT_EQ(starter.asked[0], "shortcut C:\\Apps\\Jürgen's App\\app.exe App admin");
  EXPECT_EQ(starter.asked[1], "launch C:\\Apps\\Jürgen's App\\app.exe");
  EXPECT_TRUE(starter.asked[2] == "open " + LongAddress()) << starter.asked[2].size() << " bytes";
}

TEST(HandBackServerTest, AnswersNoProcessButTheRestart) {
  const std::unique_ptr<HandBackServer> made = HandBackServer::Create();
  ASSERT_TRUE(made);
  HandBackServer& server = *made;
  // The restart that never asks: a child that only waits a moment.
  const std::wstring child = Widen(TestProgramFolder() + "zs_test_child.exe");
  std::wstring command_line = L"\"" + child + L"\" sleep 1500";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(child.c_str(), command_line.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, &startup, &info));
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);

  RecordingSteps starter;
  std::optional<std::string> answer;
  {
    // This process, not the restart, asks while the server serves.
    Thread asker([&] {
      std::unique_ptr<UserStepsChannel> channel = ConnectHandBack(server.name());
      if (channel) answer = channel->Exchange("launch\nC:\\evil.exe");
    });
    server.Serve(process.get(), starter);
  }
  EXPECT_FALSE(answer) << *answer;
  EXPECT_TRUE(starter.asked.empty());
  EXPECT_EQ(WaitForSingleObject(process.get(), 0), WAIT_OBJECT_0) << "served until it ended";
  // A name that does not say which process serves it connects to nothing.
  EXPECT_FALSE(ConnectHandBack("x-" + server.name()));
}

}  // namespace
}  // namespace zipsetup::win32
