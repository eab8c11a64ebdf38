// The install with no window (/VERYSILENT) on fakes: each exit code with the
// log line that explains it, the options, the rules that keep it from asking
// or elevating, and the same install as the window's.
#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "core/frm_main_fixture.h"
#include "install/files_in_use.h"
#include "install/run_log.h"
#include "install/run_report.h"
#include "install/setup_options.h"
#include "install/unattended_install.h"
#include "install/uninstall_script.h"
#include "package/marker.h"
#include "system/install_journal.h"

namespace zipsetup::testing {
namespace {

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

class UnattendedInstallTest : public SetupWindowTest {
 public:
  UnattendedInstallTest() {
    // The default destination must be a local path too (one that holds ":\").
    services.folders[kCsidlLocalAppData] = DestinationBase() + "local" + sep;
    services.folders[kCsidlDesktopDirectory] = DestinationBase() + "desktop" + sep;
    CreateDirectories(DestinationBase() + "local");
    CreateDirectories(DestinationBase() + "desktop");
    // Held files are looked for once: a test that waits says so.
    SetHeldFilesWaitForTesting(0);
  }
  ~UnattendedInstallTest() override { SetHeldFilesWaitForTesting(kHeldFilesWaitMs); }

  // Setup.exe with `arguments`, no window: the exit code; the log and the
  // console lines are kept.
  ExitCode Run(const std::vector<std::string>& arguments) {
    const std::string log_path = dir.Join("setup.log");
    DeleteFileAt(log_path);
    console.clear();
    ExitCode code;
    {
      RunLog log(log_path);
      RunReport report(log, [this](const std::string& line) { console.push_back(line); });
      code = InstallWithoutWindow(
          start.path, ParseSetupOptions(arguments), services, persian_keyboard,
          [this](const std::string& address) { opened.push_back(address); }, report);
      report.Finished(code);
    }
    log_text = ReadWholeFile(log_path);
    return code;
  }

  bool Logged(const std::string& text) const { return log_text.find(text) != std::string::npos; }

  std::string Local() { return DestinationBase() + "local" + sep; }
  std::string DefaultDestination() { return Local() + "Programs\\App"; }

  bool persian_keyboard = false;
  std::string log_text;
  std::vector<std::string> console;
  std::vector<std::string> opened;
};

// One row of the exit-code table, each in a fresh scratch machine.
struct ExitCase {
  const char* name;
  std::function<void(UnattendedInstallTest&)> arrange;
  std::function<std::vector<std::string>(UnattendedInstallTest&)> arguments;
  ExitCode want;
  const char* log_line;
};

void PrintTo(const ExitCase& c, std::ostream* os) { *os << c.name; }

std::vector<std::string> VerySilent(UnattendedInstallTest&) { return {"/VERYSILENT"}; }

// A path without ":\" on every system whose parent exists: the window would
// offer a user without the rights the elevated restart.
std::vector<std::string> NoDriveParentThere(UnattendedInstallTest& t) {
  CreateDirectories(t.dir.Join("parent"));
  return {"/VERYSILENT", "/DIR=" + Slashed(t.dir.path()) + "/parent"};
}

std::vector<PackageEntry> WithAFailingItem(UnattendedInstallTest& t) {
  std::vector<PackageEntry> entries = t.AppEntries();
  PackageEntry lzma = SetupWindowTest::Entry("lzma.bin", "not really compressed");
  lzma.method = 14;  // a method the reader does not have
  entries.push_back(lzma);
  return entries;
}

const ExitCase kExitCases[] = {
    {"Installed", [](auto& t) { t.WritePackage(t.AppEntries()); }, VerySilent, ExitCode::kInstalled,
     "Extracted: every item installed"},
    {"NoPackage", [](auto&) {}, VerySilent, ExitCode::kPackageDamaged,
     "No package: no \"Setup.dat\" beside"},
    {"NotAnArchive",
     [](auto& t) { WriteWholeFile(t.dir.Join("Setup.dat"), "not a zip archive at all"); },
     VerySilent, ExitCode::kPackageDamaged, "The package is damaged: "},
    {"NoManifest", [](auto& t) { t.WritePackage({SetupWindowTest::Entry("a.exe", "MZ")}); },
     VerySilent, ExitCode::kPackageDamaged, "it holds no \"Info.txt\""},
    {"AnotherPassword", [](auto& t) { t.WritePackage(t.AppEntries(), "another password"); },
     VerySilent, ExitCode::kPackageDamaged, "The package is damaged: "},
    {"NoDrive", [](auto& t) { t.WritePackage(t.AppEntries()); },
     [](auto&) {
       return std::vector<std::string>{"/VERYSILENT", "/DIR=NoDrive"};
     },
     ExitCode::kDestinationRefused, "The destination folder is not valid or cannot be made"},
    {"AdministratorFolderCannotBeMade",
     [](auto& t) {
       t.WritePackage(t.AppEntries());
       t.services.administrator = true;
     },
     NoDriveParentThere, ExitCode::kDestinationRefused,
     "The destination folder is not valid or cannot be made"},
    {"UserFolderNeedsTheRights", [](auto& t) { t.WritePackage(t.AppEntries()); },
     NoDriveParentThere, ExitCode::kNeedsAdministrator,
     "The destination folder can only be made with administrator rights"},
    {"TooLittleSpace",
     [](auto& t) {
       t.WritePackage(t.AppEntries());
       t.services.free_space = 1048576;  // the reserve alone, not the files
     },
     VerySilent, ExitCode::kNotEnoughSpace, "Not enough free space: 1.0 MB needed, 1.0 MB free"},
    // The five files of the package take a cluster each: 20 KB with the
    // common cluster size, 320 KB with 64 KB clusters.
    {"RoomForItsClusters",
     [](auto& t) {
       t.WritePackage(t.AppEntries());
       t.services.free_space = 1048576 + 5 * 4096;
     },
     VerySilent, ExitCode::kInstalled, "Extracted: every item installed"},
    {"NoRoomForItsLastCluster",
     [](auto& t) {
       t.WritePackage(t.AppEntries());
       t.services.free_space = 1048576 + 5 * 4096 - 1;
     },
     VerySilent, ExitCode::kNotEnoughSpace, "Not enough free space: "},
    {"NoRoomForLargerClusters",
     [](auto& t) {
       t.WritePackage(t.AppEntries());
       t.services.free_space = 1048576 + 5 * 4096;
       t.services.cluster_size = 65536;
     },
     VerySilent, ExitCode::kNotEnoughSpace, "Not enough free space: 1.3 MB needed"},
    {"FreeSpaceUnknown",
     [](auto& t) {
       t.WritePackage(t.AppEntries());
       t.services.free_space = std::nullopt;
     },
     VerySilent, ExitCode::kInstalled, "cannot be told; installing anyway"},
    {"AFailedItem", [](auto& t) { t.WritePackage(WithAFailingItem(t)); }, VerySilent,
     ExitCode::kPackageDamaged, "Failed: lzma.bin: unsupported"},
    {"AFailedItemUndoesTheRun", [](auto& t) { t.WritePackage(WithAFailingItem(t)); }, VerySilent,
     ExitCode::kPackageDamaged,
     "The install was undone: nothing was changed (the package is damaged)"},
    {"AFileThatCannotBeWritten",
     [](auto& t) {
       t.WritePackage(t.AppEntries());
       CreateDirectories(t.Under(t.DefaultDestination(), "App32.exe"));
     },
     VerySilent, ExitCode::kFilesInUse,
     "nothing was changed (files cannot be written; they may be in use)"},
    {"AFileInUse",
     [](auto& t) {
       t.WritePackage(t.AppEntries());
       CreateDirectories(t.DefaultDestination());
       WriteWholeFile(t.Under(t.DefaultDestination(), "App32.exe"), "v1");
       t.services.held[t.Under(t.DefaultDestination(), "App32.exe")] = {"App"};
     },
     VerySilent, ExitCode::kFilesInUse, "App32.exe (held by App)"},
};

// What a rolled-back run is put down to, by the kinds of its failed items.
TEST(RollbackReasonTest, TheFailedItemsDecide) {
  const FailedItem damaged{"a.dll", ItemFailure::kCrcMismatch, "", FileFault::kOther};
  const FailedItem full{"b.dll", ItemFailure::kCannotWrite, "", FileFault::kDiskFull};
  const FailedItem held{"c.dll", ItemFailure::kCannotWrite, "", FileFault::kInUse};
  const FailedItem denied{"d.dll", ItemFailure::kCannotWrite, "", FileFault::kAccessDenied};
  const struct {
    std::vector<FailedItem> failed;
    RollbackReason want;
  } cases[] = {
      {{}, RollbackReason::kNone},
      {{damaged}, RollbackReason::kDamagedPackage},
      {{full}, RollbackReason::kDiskFull},
      {{held}, RollbackReason::kCannotWrite},
      {{denied, held}, RollbackReason::kCannotWrite},
      {{held, full}, RollbackReason::kDiskFull},
      {{full, damaged}, RollbackReason::kDamagedPackage},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RollbackReasonOf(c.failed), c.want) << c.failed.size() << " items";
  }
}

class UnattendedExitCodeTest : public UnattendedInstallTest,
                               public ::testing::WithParamInterface<ExitCase> {};

TEST_P(UnattendedExitCodeTest, CodeAndLogLine) {
  const ExitCase& c = GetParam();
  c.arrange(*this);
  const bool existed = DirectoryExists(DefaultDestination());
  const auto before = TreeSnapshot(DefaultDestination());
  const ExitCode got = Run(c.arguments(*this));
  EXPECT_EQ(got, c.want) << log_text;
  EXPECT_TRUE(Logged(c.log_line)) << log_text;
  const std::string number = std::to_string(ExitStatus(c.want));
  EXPECT_TRUE(Logged("Exit code " + number + ": " + ExitCodeMeaning(c.want) + "\r\n")) << log_text;
  // The console hears the failed items and the summary, nothing else.
  ASSERT_FALSE(console.empty());
  EXPECT_EQ(console.back(),
            std::string("Setup: ") + ExitCodeMeaning(c.want) + " (exit code " + number + ")");
  for (size_t i = 0; i + 1 < console.size(); ++i) EXPECT_TRUE(console[i].starts_with("Failed: "));
  // Nothing is ever asked for with a prompt.
  EXPECT_TRUE(services.elevated.empty());
  const bool installed = c.want == ExitCode::kInstalled;
  EXPECT_EQ(services.values.size(), installed ? 11u : 0u) << "the uninstall entry";
  EXPECT_EQ(services.shortcuts.size(), installed ? 1u : 0u);
  const std::string exe = Under(DefaultDestination(), "App32.exe");
  EXPECT_EQ(FileExists(exe) && ReadWholeFile(exe) == "MZ32", installed);
  if (!installed) {
    // A run that fails changes nothing. (A folder that a run refused before
    // extracting made goes by its path; the journal's undo goes by folders
    // held open, where "\\" is no separator on this system.)
    if (!Logged("Extracting")) {
      EXPECT_EQ(DirectoryExists(DefaultDestination()), existed) << "a folder made for it stays";
    }
    EXPECT_EQ(TreeSnapshot(DefaultDestination()), before);
  }
}

INSTANTIATE_TEST_SUITE_P(Table, UnattendedExitCodeTest, ::testing::ValuesIn(kExitCases),
                         [](const ::testing::TestParamInfo<ExitCase>& test) {
                           return std::string(test.param.name);
                         });

TEST_F(UnattendedInstallTest, AHeldFileLetGoDuringTheWaitIsReplaced) {
  SetHeldFilesWaitForTesting(kHeldFilesWaitMs);
  WritePackage(AppEntries());
  CreateDirectories(DefaultDestination());
  WriteWholeFile(Under(DefaultDestination(), "App32.exe"), "v1");
  services.held[Under(DefaultDestination(), "App32.exe")] = {};
  services.on_held_files_asked = [this] {
    if (services.held_files_asked == 2) services.held.clear();  // the program has ended
  };
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  EXPECT_TRUE(Logged("Files in use; waiting up to 5 seconds")) << log_text;
  EXPECT_FALSE(Logged("In use: ")) << log_text;
  EXPECT_EQ(services.held_files_asked, 3) << "asked until let go, then no more";
  EXPECT_EQ(ReadWholeFile(Under(DefaultDestination(), "App32.exe")), "MZ32");
}

// The uninstall entries under HKEY_CURRENT_USER: key -> InstallLocation.
std::map<std::string, std::string> EntriesOf(const FakeServices& services) {
  std::map<std::string, std::string> entries;
  for (const auto& [where, values] : services.registry) {
    if (where.first != RegistryRoot::kCurrentUser) continue;
    const auto location = values.find("InstallLocation");
    entries[where.second] = location == values.end() ? "" : location->second;
  }
  return entries;
}

TEST_F(UnattendedInstallTest, OneFolderHasOneUninstallEntry) {
  WritePackage(AppEntries());
  const std::string dest = DefaultDestination();
  const std::string other = DestinationBase() + "Other";  // the title is appended to /DIR
  const std::string first = "{00000000-0000-0000-0000-000000000001}";
  services.guid = first;
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  // An update into the same folder rewrites the entry its script names.
  services.guid = "{00000000-0000-0000-0000-000000000002}";
  services.today = {2026, 1, 2};
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  ASSERT_EQ(EntriesOf(services), (std::map<std::string, std::string>{{UninstallKey(first), dest}}));
  const auto rewritten = services.registry.find({RegistryRoot::kCurrentUser, UninstallKey(first)});
  ASSERT_NE(rewritten, services.registry.end());
  EXPECT_EQ(rewritten->second.at("InstallDate"), "260102");
  EXPECT_NE(ReadWholeFile(Under(dest, "uninstall.bat")).find(UninstallKey(first)),
            std::string::npos);
  // Another folder is another copy, with its own entry.
  const std::string second = "{00000000-0000-0000-0000-000000000003}";
  services.guid = second;
  ASSERT_EQ(Run({"/VERYSILENT", "/DIR=" + other}), ExitCode::kInstalled) << log_text;
  // A script whose entry is now another folder's (copied, or edited) does not
  // get that entry overwritten: the install makes its own.
  const std::pair<RegistryRoot, std::string> second_key{RegistryRoot::kCurrentUser,
                                                        UninstallKey(second)};
  services.registry[second_key]["InstallLocation"] = dest;
  const std::string third = "{00000000-0000-0000-0000-000000000004}";
  services.guid = third;
  ASSERT_EQ(Run({"/VERYSILENT", "/DIR=" + other}), ExitCode::kInstalled) << log_text;
  EXPECT_EQ(EntriesOf(services),
            (std::map<std::string, std::string>{{UninstallKey(first), dest},
                                                {UninstallKey(second), dest},
                                                {UninstallKey(third), other + "\\App"}}));
  // An entry under the other root is not this run's, even when it is this folder's.
  services.administrator = true;
  services.guid = "{00000000-0000-0000-0000-000000000005}";
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  const std::pair<RegistryRoot, std::string> machine_key{
      RegistryRoot::kLocalMachine, UninstallKey("{00000000-0000-0000-0000-000000000005}")};
  EXPECT_EQ(services.registry.count(machine_key), 1u);
}

TEST_F(UnattendedInstallTest, AnUpdateTakesAwayWhatTheNewVersionNoLongerShips) {
  std::vector<PackageEntry> v1 = AppEntries();
  v1.push_back(SetupWindowTest::Entry("riched20.dll", "old library"));
  v1.push_back(SetupWindowTest::FolderEntry("skins/"));
  v1.push_back(SetupWindowTest::Entry("skins/dark.skin", "dark"));
  v1.push_back(SetupWindowTest::FolderEntry("presets/"));
  v1.push_back(SetupWindowTest::Entry("presets/init.fxp", "init"));
  WritePackage(v1);
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  const std::string dest = DefaultDestination();
  // The user's own files, beside and inside what version 1 installed.
  WriteWholeFile(Under(dest, "settings.ini"), "mine");
  WriteWholeFile(Under(dest, "presets/my.fxp"), "my preset");

  WritePackage(AppEntries());
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  const auto after = TreeSnapshot(dest);
  for (const char* gone : {"riched20.dll", "skins", "skins/dark.skin", "presets/init.fxp"}) {
    EXPECT_EQ(after.count(gone), 0u) << gone;
  }
  EXPECT_EQ(ReadWholeFile(Under(dest, "settings.ini")), "mine");
  EXPECT_EQ(ReadWholeFile(Under(dest, "presets/my.fxp")), "my preset") << "its folder stays";
  EXPECT_EQ(ReadWholeFile(Under(dest, "App32.exe")), "MZ32");
  for (const auto& [name, content] : after) {
    EXPECT_EQ(name.find(".~zs"), std::string::npos) << name << ": an aside copy left";
  }
  EXPECT_EQ(after.count(kJournalFileName), 0u);
  // The new script lists only what the new version installed.
  EXPECT_EQ(ReadWholeFile(Under(dest, "uninstall.bat")).find("riched20.dll"), std::string::npos);
}

TEST_F(UnattendedInstallTest, AnUninstallEntryThatCannotBeWrittenIsNoSuccess) {
  WritePackage(AppEntries());
  services.failing_value = "InstallLocation";
  EXPECT_EQ(Run({"/VERYSILENT"}), ExitCode::kFilesInUse) << log_text;
  EXPECT_TRUE(Logged("Uninstall support could not be written: ")) << log_text;
  EXPECT_TRUE(Logged("InstallLocation")) << log_text;
}

TEST_F(UnattendedInstallTest, TheLogTellsTheRunStepByStep) {
  WritePackage(AppEntries());
  ASSERT_EQ(Run({"/VERYSILENT", "/LAUNCH"}), ExitCode::kInstalled);
  const std::string dest = DefaultDestination();
  const std::vector<std::string> steps = {
      "Package: \"" + dir.Join("Setup.dat") + "\"",
      "Application: App 1.0",
      "Destination: " + dest,
      "Extracting 6 items",
      "Extracted: every item installed",
      "Desktop shortcut: " + services.folders[kCsidlDesktopDirectory] + "App.lnk",
      "Started: " + JoinPath(dest, "bin\\App64.exe"),
      "Web page opened: https://example.com/welcome",
      "Web page opened: HTTP://example.com/old",
      "Uninstall support: \"uninstall.bat\" and the uninstall entry written",
      "Exit code 0: installed",
  };
  size_t at = 0;
  for (const std::string& step : steps) {
    const size_t found = log_text.find(" " + step + "\r\n", at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << step << "\n" << log_text;
    if (found != std::string::npos) at = found;
  }
}

TEST_F(UnattendedInstallTest, ThePublisherIsLoggedAndInTheEntry) {
  WritePackage(AppEntries(std::string(kManifest) +
                          "Publisher=Example Audio\r\nPublisherURL=https://audio.example/\r\n"));
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  EXPECT_TRUE(Logged(" Publisher: Example Audio, https://audio.example/\r\n")) << log_text;
  std::map<std::string, std::string> values;
  for (const WrittenValue& value : services.values) values[value.name] = value.value;
  EXPECT_EQ(values["Publisher"], "Example Audio");
  EXPECT_EQ(values["URLInfoAbout"], "https://audio.example/");
  EXPECT_EQ(values["Contact"], "");

  // A package without the lines: the kit's, and the log says so.
  WritePackage(AppEntries());
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  EXPECT_TRUE(Logged(std::string(" Publisher: ") + settings::kPublisher + ", " +
                     settings::kPublisherUrl + ", " + settings::kSupportEmail +
                     " (the kit's name: the package names no publisher)\r\n"))
      << log_text;
}

TEST_F(UnattendedInstallTest, OptionsChooseTheDestinationAndTheAfterSteps) {
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    std::string destination;  // below DestinationBase()
    bool shortcut;
    bool launched;
    bool uninstall_support;
  } cases[] = {
      {"defaults", {"/VERYSILENT"}, "local" + sep + "Programs\\App", true, false, true},
      {"launch", {"/verysilent", "/launch"}, "local" + sep + "Programs\\App", true, true, true},
      {"no shortcut",
       {"-VerySilent", "-NoShortcut"},
       "local" + sep + "Programs\\App",
       false,
       false,
       true},
      {"portable", {"/VERYSILENT", "/PORTABLE"}, "desktop" + sep + "App", false, false, false},
      {"portable into a folder given",
       {"/PORTABLE", "/DIR=" + DestinationBase() + "Tools", "/VERYSILENT"},
       "Tools\\App",
       false,
       false,
       false},
      {"/DIR before the first argument",
       {"Elsewhere", "/DIR=" + DestinationBase() + "Dir", "/VERYSILENT"},
       "Dir\\App",
       true,
       false,
       true},
  };
  WritePackage(AppEntries());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.shortcuts.clear();
    services.run.clear();
    services.values.clear();
    opened.clear();
    ASSERT_EQ(Run(c.arguments), ExitCode::kInstalled) << log_text;
    const std::string dest = DestinationBase() + c.destination;
    EXPECT_TRUE(Logged("Destination: " + dest + "\r\n")) << log_text;
    EXPECT_EQ(ReadWholeFile(Under(dest, "bin/App64.exe")), "MZ64");
    EXPECT_EQ(services.shortcuts.size(), c.shortcut ? 1u : 0u);
    EXPECT_EQ(services.run.size(), c.launched ? 1u : 0u);
    // Web pages go with the launch; only web addresses are handed over.
    const std::vector<std::string> pages = {"https://example.com/welcome",
                                            "HTTP://example.com/old"};
    EXPECT_EQ(opened, c.launched ? pages : std::vector<std::string>());
    EXPECT_EQ(FileExists(Under(dest, "uninstall.bat")), c.uninstall_support);
    EXPECT_EQ(FileExists(Under(dest, "uninstall.exe")), c.uninstall_support)
        << "a portable install leaves the uninstaller out";
    EXPECT_EQ(services.values.size(), c.uninstall_support ? 11u : 0u);
    std::filesystem::remove_all(std::filesystem::path(std::u8string(dest.begin(), dest.end())));
  }
}

// For whom the install is chooses the default folder, the entry's root (the
// script's "reg delete" names the same) and the shortcut's desktop; without
// /ALLUSERS or /CURRENTUSER the rights decide the root, as they always did.
TEST_F(UnattendedInstallTest, TheScopeChoosesTheFolderTheEntryAndTheDesktop) {
  services.folders[kCsidlProgramFiles] = DestinationBase() + "Program Files (x86)" + sep;
  services.folders[kCsidlCommonDesktopDirectory] = DestinationBase() + "public" + sep;
  const std::string programs = "local" + sep + "Programs\\App";
  const RegistryRoot hklm = RegistryRoot::kLocalMachine;
  const RegistryRoot hkcu = RegistryRoot::kCurrentUser;
  struct Case {
    const char* name;
    std::vector<std::string> arguments;
    bool administrator;
    std::string destination;  // below DestinationBase()
    RegistryRoot root;
    Desktop desktop;
    const char* logged;  // "" for no line about the scope
  } cases[] = {
      {"neither, an administrator", {}, true, programs, hklm, Desktop::kUser, ""},
      {"neither, a user", {}, false, programs, hkcu, Desktop::kUser, ""},
      {"every user",
       {"/ALLUSERS"},
       true,
       "Program Files" + sep + "App",
       hklm,
       Desktop::kCommon,
       "Installing for every user"},
      {"every user, into a folder given",
       {"/ALLUSERS", "/DIR=" + DestinationBase() + "Apps"},
       true,
       "Apps\\App",
       hklm,
       Desktop::kCommon,
       "Installing for every user"},
      {"this user, even for an administrator",
       {"/CURRENTUSER"},
       true,
       programs,
       hkcu,
       Desktop::kUser,
       "Installing for this user only"},
      {"this user",
       {"/currentuser"},
       false,
       programs,
       hkcu,
       Desktop::kUser,
       "Installing for this user only"},
  };
  WritePackage(AppEntries());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.administrator = c.administrator;
    services.shortcuts.clear();
    services.values.clear();
    services.registry.clear();
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("/VERYSILENT");
    ASSERT_EQ(Run(arguments), ExitCode::kInstalled) << log_text;
    const std::string dest = DestinationBase() + c.destination;
    EXPECT_TRUE(Logged("Destination: " + dest + "\r\n")) << log_text;
    EXPECT_EQ(ReadWholeFile(Under(dest, "bin/App64.exe")), "MZ64");
    EXPECT_EQ(Logged("Installing for"), *c.logged != '\0') << log_text;
    EXPECT_TRUE(Logged(c.logged)) << log_text;
    ASSERT_EQ(services.values.size(), 11u);
    for (const WrittenValue& value : services.values) EXPECT_EQ(value.root, c.root) << value.name;
    ASSERT_EQ(services.shortcuts.size(), 1u);
    EXPECT_EQ(services.shortcuts[0].desktop, c.desktop);
    EXPECT_TRUE(services.shortcuts[0].run_as_admin == c.administrator) << "as the rights say";
    const int desktop =
        c.desktop == Desktop::kCommon ? kCsidlCommonDesktopDirectory : kCsidlDesktopDirectory;
    const std::string script = ReadWholeFile(Under(dest, "uninstall.bat"));
    EXPECT_NE(script.find("del \"" + services.folders[desktop] + "App.lnk\"\r\n"),
              std::string::npos)
        << script;
    EXPECT_NE(script.find(std::string("reg delete ") + RegistryRootName(c.root) + "\\SOFTWARE\\"),
              std::string::npos)
        << script;
    std::filesystem::remove_all(std::filesystem::path(std::u8string(dest.begin(), dest.end())));
  }
}

// An administrator's install for this user only, run again into the same
// folder, rewrites the user's entry: the earlier entry is looked for under
// the root the scope gives, not the one the rights would.
TEST_F(UnattendedInstallTest, AnInstallForThisUserRewritesItsOwnEntry) {
  services.administrator = true;
  WritePackage(AppEntries());
  ASSERT_EQ(Run({"/VERYSILENT", "/CURRENTUSER"}), ExitCode::kInstalled) << log_text;
  const std::string first = services.values.at(0).key;
  services.guid = "{FEDCBA98-7654-3210-FEDC-BA9876543210}";
  services.values.clear();
  ASSERT_EQ(Run({"/VERYSILENT", "/CURRENTUSER"}), ExitCode::kInstalled) << log_text;
  ASSERT_FALSE(services.values.empty());
  EXPECT_EQ(services.values[0].key, first);
  EXPECT_EQ(services.values[0].root, RegistryRoot::kCurrentUser);
}

TEST_F(UnattendedInstallTest, APersianKeyboardOpensNoPageEvenWithLaunch) {
  WritePackage(AppEntries());
  persian_keyboard = true;
  ASSERT_EQ(Run({"/VERYSILENT", "/LAUNCH"}), ExitCode::kInstalled);
  EXPECT_EQ(services.run.size(), 1u);
  EXPECT_TRUE(opened.empty());
}

TEST_F(UnattendedInstallTest, PluginLinksOnlyWithTheRightsAndNeverAPrompt) {
  struct Case {
    const char* name;
    const char* folder;
    bool administrator;
    std::vector<std::string> arguments;
    bool linked;
    const char* log_line;
  } cases[] = {
      {"administrator",
       "Admin",
       true,
       {"/VERYSILENT"},
       true,
       "Plug-in links: the command that makes them was started"},
      {"user",
       "User",
       false,
       {"/VERYSILENT"},
       false,
       "Plug-in links skipped: they need administrator rights"},
      {"administrator, /NOPLUGINLINKS",
       "NoLinks",
       true,
       {"/VERYSILENT", "/NOPLUGINLINKS"},
       false,
       ""},
  };
  WritePackage(AppEntries("Title=App\r\nVSTPlugin=1\r\n"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.administrator = c.administrator;
    services.as_administrator.clear();
    // An administrator's install goes below Program Files; keep it local.
    std::vector<std::string> arguments = c.arguments;
    arguments.push_back("/DIR=" + DestinationBase() + c.folder);
    ASSERT_EQ(Run(arguments), ExitCode::kInstalled) << log_text;
    EXPECT_EQ(services.as_administrator.size(), c.linked ? 1u : 0u);
    EXPECT_TRUE(services.elevated.empty());
    EXPECT_TRUE(Logged(c.log_line)) << log_text;
    EXPECT_EQ(Logged("Plug-in links"), c.log_line[0] != '\0') << log_text;
  }
}

TEST_F(UnattendedInstallTest, CleanEmptiesOnlyAFolderOfThisApplication) {
  WritePackage(AppEntries());
  const std::string ours = DestinationBase() + "Ours\\App";
  const std::string holds_shell_folder = DestinationBase() + "Shell\\App";
  CreateDirectories(ours);
  CreateDirectories(holds_shell_folder);
  WriteWholeFile(Under(ours, "old.txt"), "from before");
  WriteWholeFile(Under(holds_shell_folder, "old.txt"), "from before");
  services.shell_folders = {holds_shell_folder + "\\Desktop"};

  ASSERT_EQ(Run({"/VERYSILENT", "/CLEAN", "/DIR=" + ours}), ExitCode::kInstalled);
  EXPECT_TRUE(Logged("Emptying the destination folder first")) << log_text;
  EXPECT_FALSE(FileExists(Under(ours, "old.txt")));
  EXPECT_EQ(ReadWholeFile(Under(ours, "App32.exe")), "MZ32");

  ASSERT_EQ(Run({"/VERYSILENT", "/CLEAN", "/DIR=" + holds_shell_folder}), ExitCode::kInstalled);
  // Named after the title, it is refused for the folder the system names in it.
  EXPECT_TRUE(
      Logged("The destination folder is not emptied: it holds the folder the system "
             "names \"" +
             holds_shell_folder + "\\Desktop\""))
      << log_text;
  EXPECT_EQ(ReadWholeFile(Under(holds_shell_folder, "old.txt")), "from before");

  // Without /CLEAN nothing is said about it and nothing is emptied.
  WriteWholeFile(Under(ours, "new.txt"), "mine");
  ASSERT_EQ(Run({"/VERYSILENT", "/DIR=" + ours}), ExitCode::kInstalled);
  EXPECT_FALSE(Logged("empt")) << log_text;
  EXPECT_EQ(ReadWholeFile(Under(ours, "new.txt")), "mine");
}

TEST_F(UnattendedInstallTest, AnAppendedPackageIsInstalledAndItsCopyGoes) {
  const std::string temp = Folder("temp");
  TempFolderOverride temp_override(temp);
  const std::string marker(PackageMarker());
  PackageOptions options;
  options.password = settings::kPackagePassword;
  WriteWholeFile(start.path,
                 "MZ image " + marker + " code " + marker + PackageBytes(AppEntries(), options));
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  EXPECT_TRUE(Logged("Package: appended to \"" + start.path + "\"")) << log_text;
  EXPECT_EQ(ReadWholeFile(Under(DefaultDestination(), "App32.exe")), "MZ32");
  EXPECT_TRUE(TreeSnapshot(temp).empty()) << "the temporary copy of the package stayed";
}

TEST_F(UnattendedInstallTest, TheSameInstallAsTheWindows) {
  // What an install leaves: the files, the shortcut, the script and the
  // uninstall entry's values, with the destination named the same way.
  struct Outcome {
    std::map<std::string, std::string> files;
    std::vector<std::string> shortcuts;
    std::vector<std::string> values;
  };
  auto outcome = [&] {
    Outcome o;
    o.files = TreeSnapshot(DefaultDestination());
    for (const auto& s : services.shortcuts) {
      o.shortcuts.push_back(s.target + "|" + s.title + "|" + (s.run_as_admin ? "admin" : "user"));
    }
    for (const WrittenValue& v : services.values) {
      o.values.push_back((v.root == RegistryRoot::kLocalMachine ? "HKLM" : "HKCU") + v.key + "|" +
                         v.name + "=" + v.value);
    }
    services.shortcuts.clear();
    services.values.clear();
    const std::string dest = DefaultDestination();
    std::filesystem::remove_all(std::filesystem::path(std::u8string(dest.begin(), dest.end())));
    return o;
  };
  WritePackage(AppEntries());
  TfrmMain& window = Create();
  window.chbLaunch.SetChecked(false);
  window.lblInstallClick();
  ASSERT_TRUE(window.installed());
  Destroy();
  const Outcome by_window = outcome();
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled);
  const Outcome unattended = outcome();

  EXPECT_EQ(unattended.files, by_window.files);
  EXPECT_EQ(unattended.shortcuts, by_window.shortcuts);
  EXPECT_EQ(unattended.values, by_window.values);
  EXPECT_EQ(by_window.values.size(), 11u);
  EXPECT_TRUE(by_window.files.count("uninstall.bat"));
}

TEST_F(UnattendedInstallTest, AnUpdateStoppedHalfWayIsRolledBackBeforeTheNextRun) {
  WritePackage(AppEntries());
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kInstalled) << log_text;
  const std::string dest = DefaultDestination();
  WriteWholeFile(Under(dest, "settings.ini"), "the user's");
  const auto installed = TreeSnapshot(dest);
  {
    // The next version was killed while it wrote its first file: the old
    // one is aside, a truncated new one stands under its name.
    InstallJournal killed(dest, {}, JournalDurability::kFile);
    const InstallJournal::FileTicket ticket = killed.BeginFile({}, "App32.exe");
    ASSERT_TRUE(killed.FileOf(ticket).Write("MZ-half", 7));
  }
  ASSERT_NE(TreeSnapshot(dest), installed);

  // A run that is refused later still rolls the earlier one back first.
  services.free_space = 1048576;
  ASSERT_EQ(Run({"/VERYSILENT"}), ExitCode::kNotEnoughSpace) << log_text;
  EXPECT_TRUE(Logged("An earlier run was interrupted; it was rolled back")) << log_text;
  EXPECT_EQ(TreeSnapshot(dest), installed);
}

// Without /DIR an installed copy of the title is updated where it lies: the
// entry of that title under this run's root whose folder holds our script.
TEST_F(UnattendedInstallTest, WithoutADestinationTheEarlierInstallIsUpdatedInPlace) {
  WritePackage(AppEntries());
  const std::string earlier = DestinationBase() + "Elsewhere\\App";
  struct Case {
    const char* name;
    std::function<void()> change;  // to the earlier install, before the update
    std::vector<std::string> arguments;
    std::string destination;
  } cases[] = {
      {"the earlier folder", [] {}, {"/VERYSILENT"}, earlier},
      {"/DIR first",
       [] {},
       {"/VERYSILENT", "/DIR=" + DestinationBase() + "Dir"},
       DestinationBase() + "Dir\\App"},
      {"an entry of another title",
       [&] {
         for (auto& [key, strings] : services.registry) strings["DisplayName"] = "Other";
       },
       {"/VERYSILENT"},
       DefaultDestination()},
      {"a folder without our script",
       [&] { DeleteFileAt(Under(earlier, "uninstall.bat")); },
       {"/VERYSILENT"},
       DefaultDestination()},
      {"an entry for all users, a user's run",
       [&] {
         auto entries = services.registry;
         services.registry.clear();
         for (auto& [key, strings] : entries) {
           services.registry[{RegistryRoot::kLocalMachine, key.second}] = strings;
         }
       },
       {"/VERYSILENT"},
       DefaultDestination()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.registry.clear();
    ASSERT_EQ(Run({"/VERYSILENT", "/DIR=" + DestinationBase() + "Elsewhere"}), ExitCode::kInstalled)
        << log_text;
    ASSERT_TRUE(FileExists(Under(earlier, "uninstall.bat")));
    c.change();
    ASSERT_EQ(Run(c.arguments), ExitCode::kInstalled) << log_text;
    EXPECT_TRUE(Logged("Destination: " + c.destination + "\r\n")) << log_text;
  }
}

}  // namespace
}  // namespace zipsetup::testing
