// The install run through the window: destination checks, the elevated
// restart, extraction with progress, the finished state and the after-steps.
#include <algorithm>
#include <filesystem>
#include <map>

#include "core/frm_main_fixture.h"
#include "install/uninstall_script.h"

namespace zipsetup::testing {
namespace {

using ui::MessageButtons;
using ui::MessageKind;
using ui::MessageResult;

constexpr char kInvalid[] = "The destination folder you selected is invalid!";
constexpr char kOffer[] =
    "The destination folder is not accessible.\rYou may need to run the \"Setup.exe\" as "
    "Administrator.\r\rDo you want to do it now?";
constexpr char kConfirmExit[] =
    "Setup is not complete. If you exit now, the program will not be installed.\r\r"
    "You may run Setup again at another time to complete the installation.\r\rExit Setup?";
constexpr char kRemoveFolder[] =
    "Setup is incomplete,\rDo you want to remove the destination folder?";

using InstallRunTest = SetupWindowTest;

std::string Slashed(std::string path) {
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

std::filesystem::path FsPath(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

bool Contains(const std::vector<std::string>& journal, const std::string& prefix) {
  return std::any_of(journal.begin(), journal.end(),
                     [&](const std::string& line) { return line.starts_with(prefix); });
}

TEST_F(InstallRunTest, NormalRunExtractsFinishesAndRunsAfterStepsInOrder) {
  TfrmMain& window = Ready();
  window.lblInstallClick();
  const std::string dest = Destination();

  EXPECT_EQ(window.cmbFolder.text(), dest) << "the title is appended";
  EXPECT_EQ(ReadWholeFile(Under(dest, "App32.exe")), "MZ32");
  EXPECT_EQ(ReadWholeFile(Under(dest, "bin/App64.exe")), "MZ64");
  EXPECT_EQ(ReadWholeFile(Under(dest, "uninstall.exe")), "MZun");
  EXPECT_FALSE(FileExists(Under(dest, "Info.txt")));
  EXPECT_EQ(ReadWholeFile(Under(dest, "docs/info.txt")), "not me")
      << "only the top-level manifest is left out";

  // Finished state.
  EXPECT_TRUE(window.installing());
  EXPECT_TRUE(window.installed());
  EXPECT_EQ(window.lblInstall.text(), "Successfully Installed");
  EXPECT_FALSE(window.lblInstall.font().bold);
  EXPECT_EQ(window.lblProgress.text(), "Complete");
  EXPECT_TRUE(window.lblProgress.visible());
  EXPECT_TRUE(window.prbProgress.visible());
  EXPECT_EQ(window.prbProgress.position(), 100);
  EXPECT_TRUE(window.imgOk.visible());
  EXPECT_FALSE(window.chbShortCut.enabled());
  EXPECT_FALSE(window.chbLaunch.enabled());
  for (const ui::Control* control : std::initializer_list<const ui::Control*>{
           &window.lblFolder, &window.cmbFolder, &window.btnFolder, &window.chbPortable}) {
    EXPECT_FALSE(control->enabled()) << control->name();
  }
  for (const ui::Control* control : std::initializer_list<const ui::Control*>{
           &window.lblInstall, &window.shpInstall1, &window.shpInstall2}) {
    EXPECT_EQ(control->cursor(), ui::Cursor::kDefault) << control->name();
  }
  EXPECT_TRUE(window.chbClean.enabled());

  // After-steps: shortcut, launch and close, web pages, uninstall support.
  const std::string exe = JoinPath(dest, "bin\\App64.exe");
  const std::vector<std::string> want = {
      "block session end: Installing App",
      "shortcut: App",
      "run: " + exe,
      "terminate 0",
      "open: https://example.com/welcome",
      "open: HTTP://example.com/old",
      "registry: DisplayName",
      "registry: DisplayIcon",
      "registry: DisplayVersion",
      "registry: ApplicationVersion",
      "registry: InstallDate",
      "registry: InstallLocation",
      "registry: UninstallString",
      "registry: Publisher",
      "registry: URLInfoAbout",
      "registry: Contact",
      "registry: QuietUninstallString",
      "registry dword: EstimatedSize",
      "registry dword: NoModify",
      "registry dword: NoRepair",
      "block session end: ",
  };
  EXPECT_EQ(journal, want);
  EXPECT_TRUE(toolkit.messages.empty());
  EXPECT_TRUE(window.closed());
  ASSERT_EQ(services.shortcuts.size(), 1u);
  EXPECT_EQ(services.shortcuts[0].target, exe);
  EXPECT_FALSE(services.shortcuts[0].run_as_admin);
  ASSERT_EQ(services.run.size(), 1u);
  EXPECT_EQ(services.run[0].parameters, "");
  EXPECT_TRUE(services.run[0].show);
  EXPECT_FALSE(services.run[0].wait);
  EXPECT_TRUE(services.as_administrator.empty()) << "no plug-in links without the option";
}

TEST_F(InstallRunTest, UninstallSupportScriptAndEntry) {
  TfrmMain& window = Ready();
  window.lblInstallClick();
  const std::string dest = Destination();
  const std::string key =
      "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + services.guid;
  const std::string link = services.folders[kCsidlDesktopDirectory] + "App.lnk";
  const auto q = [](const std::string& path) { return "\"" + path + "\""; };
  EXPECT_EQ(ReadWholeFile(Under(dest, "uninstall.bat")),
            "del " + q(dest + "\\uninstall.exe") + "\r\n" +       //
                "del " + q(dest + "\\docs\\info.txt") + "\r\n" +  //
                "del " + q(dest + "\\Info.txt") + "\r\n" +        //
                "del " + q(dest + "\\bin\\App64.exe") + "\r\n" +  //
                "del " + q(dest + "\\App32.exe") + "\r\n" +       //
                "rd " + q(dest + "\\bin\\") + "\r\n" +            //
                "del " + q(link) + "\r\n" +                       //
                "reg delete HKEY_CURRENT_USER" + key + " /f\r\n" + "del " +
                q(dest + "\\uninstall.bat") + "\r\n" +  //
                "rd " + q(dest) + "\r\n");

  ASSERT_EQ(services.values.size(), 11u);
  for (const WrittenValue& value : services.values) {
    EXPECT_EQ(value.root, RegistryRoot::kCurrentUser) << value.name;
    EXPECT_EQ(value.key, key) << value.name;
  }
  EXPECT_EQ(services.values[0].value, "App");
  EXPECT_EQ(services.values[1].value, JoinPath(dest, "bin\\App64.exe"));
  EXPECT_EQ(services.values[2].value, "v1.0 ");
  EXPECT_EQ(services.values[3].value, "v1.0 ");
  EXPECT_EQ(services.values[4].value, "250314");
  EXPECT_EQ(services.values[5].value, dest);
  EXPECT_EQ(services.values[6].value, "\"" + dest + "\\uninstall.exe\"");
  EXPECT_EQ(services.values[7].value, "Varnholt");
  EXPECT_EQ(services.values[10].name, "QuietUninstallString");
  EXPECT_EQ(services.values[10].value, "\"" + dest + "\\uninstall.exe\" /VERYSILENT");
  ASSERT_EQ(services.dwords.size(), 3u);
  for (const WrittenDword& value : services.dwords) {
    EXPECT_EQ(value.root, RegistryRoot::kCurrentUser) << value.name;
    EXPECT_EQ(value.key, key) << value.name;
  }
  EXPECT_EQ(services.dwords[0].name, "EstimatedSize");
  EXPECT_EQ(services.dwords[0].value, 1u) << "18 bytes installed, the manifest's left out";
}

TEST_F(InstallRunTest, TheEntryNamesThePackagesPublisher) {
  TfrmMain& window = CreateWith(std::string(kManifest) +
                                "Publisher=Example Audio\r\nSupportContact=help@audio.example");
  window.cmbFolder.UserSetText(DestinationBase());
  window.lblInstallClick();
  std::map<std::string, std::string> values;
  for (const WrittenValue& value : services.values) values[value.name] = value.value;
  EXPECT_EQ(values["Publisher"], "Example Audio");
  EXPECT_EQ(values["URLInfoAbout"], "") << "never the kit's address under another name";
  EXPECT_EQ(values["Contact"], "help@audio.example");
}

TEST_F(InstallRunTest, TheEstimatedSizeCountsWhatWasInstalled) {
  WritePackage({Entry("Info.txt", "Title=App\nWin32=App.exe\n" + std::string(3000, '#')),
                Entry("App.exe", std::string(2048, 'x')), FolderEntry("data/"),
                Entry("data/a.bin", std::string(1, 'y'))});
  TfrmMain& window = Create();
  window.cmbFolder.UserSetText(DestinationBase());
  window.lblInstallClick();
  ASSERT_EQ(services.dwords.size(), 3u);
  EXPECT_EQ(services.dwords[0].name, "EstimatedSize");
  EXPECT_EQ(services.dwords[0].value, 3u);
}

TEST_F(InstallRunTest, AdministratorUses32BitExeOnlyOn32BitWindowsAndLocalMachine) {
  services.administrator = true;
  services.windows64 = false;
  TfrmMain& window = Ready();
  window.lblInstallClick();
  const std::string dest = Destination();
  ASSERT_EQ(services.shortcuts.size(), 1u);
  EXPECT_TRUE(services.shortcuts[0].run_as_admin);
  EXPECT_EQ(services.shortcuts[0].target, JoinPath(dest, "App32.exe"));
  ASSERT_EQ(services.values.size(), 11u);
  EXPECT_EQ(services.values[0].root, RegistryRoot::kLocalMachine);
  EXPECT_NE(
      ReadWholeFile(Under(dest, "uninstall.bat")).find("reg delete HKEY_LOCAL_MACHINE\\SOFTWARE\\"),
      std::string::npos);
}

// The shortcut, the launch and the entry's icon name the executable of this
// Windows' width, else the one the package names; none without either.
TEST_F(InstallRunTest, ExecutableFallsBackToTheOneThePackageNames) {
  struct Case {
    const char* manifest;
    bool windows64;
    const char* want;  // below the destination; null: no shortcut, no start
  } cases[] = {
      {"Title=App\nWin32=App32.exe\n", true, "App32.exe"},
      {"Title=App\nWin32=App32.exe\n", false, "App32.exe"},
      {"Title=App\nWin64=bin/App64.exe\n", false, "bin\\App64.exe"},
      {"Title=App\nWin32=App32.exe\nWin64=bin/App64.exe\n", true, "bin\\App64.exe"},
      {"Title=App\nWin32=App32.exe\nWin64=bin/App64.exe\n", false, "App32.exe"},
      {"Title=App\n", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.manifest) + (c.windows64 ? " on 64-bit" : " on 32-bit"));
    if (form) Destroy();
    std::filesystem::remove_all(FsPath(Destination()));
    services.run.clear();
    services.shortcuts.clear();
    services.values.clear();
    services.windows64 = c.windows64;
    TfrmMain& window = CreateWith(c.manifest);
    window.cmbFolder.UserSetText(DestinationBase());
    window.lblInstallClick();
    ASSERT_TRUE(window.installed());
    ASSERT_EQ(services.values.size(), 11u);
    if (c.want == nullptr) {
      EXPECT_TRUE(services.run.empty());
      EXPECT_TRUE(services.shortcuts.empty());
      EXPECT_EQ(services.values[1].value, "");
      continue;
    }
    const std::string exe = JoinPath(Destination(), c.want);
    ASSERT_EQ(services.run.size(), 1u);
    EXPECT_EQ(services.run[0].file, exe);
    ASSERT_EQ(services.shortcuts.size(), 1u);
    EXPECT_EQ(services.shortcuts[0].target, exe);
    EXPECT_EQ(services.values[1].name, "DisplayIcon");
    EXPECT_EQ(services.values[1].value, exe);
  }
}

TEST_F(InstallRunTest, PortableLeavesOutOnlyTheTopLevelUninstaller) {
  WritePackage({Entry("Info.txt", "Title=App\nWin32=App.exe\n"), Entry("App.exe", "MZ"),
                Entry("uninstall.exe", "MZun"), Entry("x64/uninstall.exe", "MZ64"),
                Entry("x64/Info.txt", "theirs")});
  TfrmMain& window = Create();
  window.chbPortable.SetChecked(true);
  window.cmbFolder.UserSetText(DestinationBase());
  window.lblInstallClick();
  const std::string dest = Destination();
  EXPECT_FALSE(FileExists(Under(dest, "uninstall.exe")));
  EXPECT_FALSE(FileExists(Under(dest, "Info.txt")));
  EXPECT_EQ(ReadWholeFile(Under(dest, "x64/uninstall.exe")), "MZ64");
  EXPECT_EQ(ReadWholeFile(Under(dest, "x64/Info.txt")), "theirs");
}

TEST_F(InstallRunTest, PortableRun) {
  TfrmMain& window = Ready();
  window.chbPortable.SetChecked(true);
  window.cmbFolder.UserSetText(DestinationBase());
  window.lblInstallClick();
  const std::string dest = Destination();
  EXPECT_TRUE(FileExists(Under(dest, "App32.exe")));
  EXPECT_FALSE(FileExists(Under(dest, "uninstall.exe")));
  EXPECT_FALSE(FileExists(Under(dest, "Info.txt")));
  EXPECT_FALSE(FileExists(Under(dest, "uninstall.bat")));
  EXPECT_TRUE(services.values.empty());
  EXPECT_TRUE(services.opened_keys.empty());
  EXPECT_TRUE(services.shortcuts.empty()) << "portable unticks the shortcut";
  EXPECT_EQ(services.run.size(), 1u);
}

TEST_F(InstallRunTest, PersianKeyboardOpensNoWebPages) {
  TfrmMain& window = Ready(/*persian_keyboard=*/true);
  window.lblInstallClick();
  EXPECT_FALSE(Contains(journal, "open: "));
  EXPECT_TRUE(Contains(journal, "shortcut: "));
  EXPECT_TRUE(Contains(journal, "run: "));
  EXPECT_EQ(services.values.size(), 11u);
}

TEST_F(InstallRunTest, AFailingWebPageDoesNotStopTheOthers) {
  TfrmMain& window = Ready();
  toolkit.failing_address = "https://example.com/welcome";
  window.lblInstallClick();
  EXPECT_EQ(toolkit.opened, std::vector<std::string>{"HTTP://example.com/old"});
  EXPECT_EQ(services.values.size(), 11u);
}

TEST_F(InstallRunTest, OptionsChangedDuringExtractionCount) {
  TfrmMain& window = Ready();
  toolkit.on_process_messages = [&] {
    window.chbShortCut.SetChecked(false);
    window.chbLaunch.SetChecked(false);
  };
  window.lblInstallClick();
  EXPECT_TRUE(window.installed());
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.run.empty());
  EXPECT_FALSE(window.closed()) << "no launch, so the window stays";
  // Without a shortcut the script has no line for one.
  EXPECT_EQ(ReadWholeFile(Under(Destination(), "uninstall.bat")).find(".lnk"), std::string::npos);
}

TEST_F(InstallRunTest, ProgressLabelAndBar) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a"), FolderEntry("sub/"),
                Entry("sub/b.txt", std::string(300000, 'b')), Entry("empty.txt", "")});
  TfrmMain& window = Create();
  window.chbLaunch.SetChecked(false);
  window.cmbFolder.UserSetText(DestinationBase());
  std::vector<std::string> labels;
  std::vector<int> positions;
  toolkit.on_process_messages = [&] {
    if (labels.empty() || labels.back() != window.lblProgress.text()) {
      labels.push_back(window.lblProgress.text());
    }
    positions.push_back(window.prbProgress.position());
  };
  window.lblInstallClick();
  EXPECT_EQ(labels.front(), "Initializing . . .");
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Extracting a.txt . . ."), labels.end());
  EXPECT_NE(std::find(labels.begin(), labels.end(), "Extracting sub/b.txt . . ."), labels.end());
  EXPECT_EQ(std::find(labels.begin(), labels.end(), "Extracting empty.txt . . ."), labels.end())
      << "an empty file reports no progress";
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end()));
  EXPECT_EQ(positions.back(), 100);
}

TEST_F(InstallRunTest, ItemNamesReachTheLabelOnlyWhenEventsAreHandled) {
  // Each new text costs the real window several system calls, so a package
  // of many small files shows names at the pump's pace, not item by item.
  std::vector<PackageEntry> entries{Entry("Info.txt", "Title=App")};
  for (int i = 0; i < 40; ++i) entries.push_back(Entry("f" + std::to_string(i) + ".txt", "x"));
  WritePackage(entries);
  TfrmMain& window = Create();
  window.SetPumpIntervalForTesting(int64_t{1} << 40);  // no second pump in this run
  window.chbLaunch.SetChecked(false);
  window.cmbFolder.UserSetText(DestinationBase());
  std::vector<std::string> texts;
  window.on_control_changed = [&](ui::Control& control) {
    if (&control == &window.lblProgress) texts.push_back(window.lblProgress.text());
  };
  window.lblInstallClick();
  EXPECT_TRUE(window.installed());
  EXPECT_TRUE(FileExists(Under(Destination(), "f39.txt")));
  EXPECT_LE(texts.size(), 3u) << "one change per item would be 40";
  ASSERT_FALSE(texts.empty());
  EXPECT_EQ(texts.back(), "Complete");
}

TEST_F(InstallRunTest, TitleSuffixInTheWindow) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::string base = DestinationBase();
  const Case cases[] = {
      {base + "App", base + "App"},
      {base + "App\\", base + "App\\App"},  // the trailing "\\" defeats the suffix test
      {base + "Apps", base + "Apps\\App"},
      {base + "app", base + "app\\App"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    TfrmMain& window = Ready();
    window.chbLaunch.SetChecked(false);
    window.cmbFolder.UserSetText(c.text);
    window.lblInstallClick();
    EXPECT_EQ(window.cmbFolder.text(), c.want);
    EXPECT_TRUE(window.installed());
    Destroy();
  }
}

TEST_F(InstallRunTest, RefusedDestinations) {
  // Paths without ":\\" on every system: the scratch folder written with "/".
  const std::string parent = Slashed(dir.path()) + "/parent";
  CreateDirectories(dir.Join("parent"));
  struct Case {
    const char* name;
    std::string text;
    bool administrator;
    std::string amended;
    const char* message;
  } cases[] = {
      {"no drive, parent there, user", parent, false, parent + "\\App", kOffer},
      {"no drive, parent there, administrator", parent, true, parent + "\\App", kInvalid},
      {"no drive, parent missing", parent + "/missing", false, parent + "/missing\\App", kInvalid},
      {"network path", "\\\\server\\share", false, "\\\\server\\share\\App", kInvalid},
      {"bare name", "App", false, "App", kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.administrator = c.administrator;
    TfrmMain& window = Ready();
    window.cmbFolder.UserSetText(c.text);
    const bool offer = c.message == kOffer;
    toolkit.Answer({offer ? MessageResult::kCancel : MessageResult::kOk});
    window.lblInstallClick();
    EXPECT_EQ(window.cmbFolder.text(), c.amended) << "the amended text stays";
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].text, c.message);
    EXPECT_EQ(toolkit.messages[0].kind, offer ? MessageKind::kWarning : MessageKind::kError);
    EXPECT_EQ(toolkit.messages[0].buttons,
              offer ? MessageButtons::kYesCancel : MessageButtons::kOk);
    EXPECT_FALSE(window.installing());
    EXPECT_TRUE(services.elevated.empty()) << "Cancel starts nothing";
    EXPECT_FALSE(toolkit.terminated);
    toolkit.messages.clear();
    Destroy();
  }
}

// The window of a run for every user suggests Program Files, and its install
// writes the machine's entry and the common desktop's shortcut; one for this
// user only stays the user's, administrator or not.
TEST_F(InstallRunTest, TheScopeSwitchesChooseTheFolderTheEntryAndTheDesktop) {
  services.folders[kCsidlProgramFiles] = DestinationBase() + "Program Files (x86)" + sep;
  services.folders[kCsidlCommonDesktopDirectory] = Folder("public");
  services.folders[kCsidlLocalAppData] = DestinationBase() + "local" + sep;
  services.administrator = true;
  struct Case {
    const char* argument;
    std::string folder;
    RegistryRoot root;
    Desktop desktop;
  } cases[] = {
      {"/ALLUSERS", DestinationBase() + "Program Files" + sep + "App", RegistryRoot::kLocalMachine,
       Desktop::kCommon},
      {"/CURRENTUSER", DestinationBase() + "local" + sep + "Programs\\App",
       RegistryRoot::kCurrentUser, Desktop::kUser},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    services.values.clear();
    services.shortcuts.clear();
    start.options = ParseSetupOptions({c.argument});
    TfrmMain& window = CreateWith(kManifest);
    EXPECT_EQ(window.cmbFolder.text(), c.folder);
    window.chbPortable.SetChecked(true);
    window.chbPortable.SetChecked(false);
    EXPECT_EQ(window.cmbFolder.text(), c.folder) << "back from the portable folder";
    window.chbLaunch.SetChecked(false);
    window.lblInstallClick();
    ASSERT_TRUE(window.installed());
    ASSERT_EQ(services.values.size(), 11u);
    EXPECT_EQ(services.values[0].root, c.root);
    ASSERT_EQ(services.shortcuts.size(), 1u);
    EXPECT_EQ(services.shortcuts[0].desktop, c.desktop);
    Destroy();
    std::filesystem::remove_all(FsPath(c.folder));
  }
}

TEST_F(InstallRunTest, TheElevatedRestartInstallsForWhomThisRunWasAsked) {
  const std::string parent = Slashed(dir.path()) + "/parent";
  CreateDirectories(dir.Join("parent"));
  struct Case {
    std::vector<std::string> arguments;
    std::string passed;
  } cases[] = {
      {{}, ""},
      {{"/CURRENTUSER"}, " /CURRENTUSER"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.passed);
    services.elevated.clear();
    start.options = ParseSetupOptions(c.arguments);
    TfrmMain& window = Ready();
    window.cmbFolder.UserSetText(parent);
    toolkit.Answer({MessageResult::kYes});
    window.lblInstallClick();
    ASSERT_EQ(services.elevated.size(), 1u);
    EXPECT_EQ(services.elevated[0].parameters, "\"" + parent + "\\App\"" + c.passed);
    toolkit.messages.clear();
    Destroy();
  }
}

TEST_F(InstallRunTest, ElevatedRestartPassesTheDestination) {
  const std::string parent = Slashed(dir.path()) + "/parent";
  CreateDirectories(dir.Join("parent"));
  for (bool succeeds : {true, false}) {
    SCOPED_TRACE(succeeds ? "elevation accepted" : "elevation declined");
    services.elevated.clear();
    toolkit.terminated = false;
    services.elevation_succeeds = succeeds;
    TfrmMain& window = Ready();
    window.cmbFolder.UserSetText(parent);
    toolkit.Answer({MessageResult::kYes});
    window.lblInstallClick();
    ASSERT_EQ(services.elevated.size(), 1u);
    EXPECT_EQ(services.elevated[0].file, start.path);
    EXPECT_EQ(services.elevated[0].parameters, "\"" + parent + "\\App\"");
    EXPECT_TRUE(services.elevated[0].show);
    EXPECT_TRUE(services.elevated[0].hands_back) << "the user's steps come back here";
    EXPECT_EQ(services.elevated[0].owner, FakeToolkit::kWindow);
    EXPECT_EQ(toolkit.terminated, succeeds);
    EXPECT_FALSE(window.installing());
    EXPECT_EQ(toolkit.messages.size(), 1u) << "no close confirmation";
    toolkit.messages.clear();
    Destroy();
  }
}

TEST_F(InstallRunTest, RestartArgumentKeepsATrailingBackslash) {
  const std::string parent = Slashed(dir.path()) + "/parent\\";
  CreateDirectories(dir.Join("parent"));
  TfrmMain& window = CreateWith("Version=1");  // no title: nothing appended
  window.cmbFolder.UserSetText(parent);
  toolkit.Answer({MessageResult::kYes});
  window.lblInstallClick();
  ASSERT_EQ(services.elevated.size(), 1u);
  EXPECT_EQ(services.elevated[0].parameters, "\"" + parent + "\\\"");
}

TEST_F(InstallRunTest, GuardStopsASecondRun) {
  TfrmMain& window = Ready();
  window.chbLaunch.SetChecked(false);
  int nested = 0;
  toolkit.on_process_messages = [&] {
    if (nested++ == 0) window.lblInstallClick();  // a click during extraction
  };
  window.lblInstallClick();
  EXPECT_EQ(services.shortcuts.size(), 1u);

  // After the run: steps before the guard run again, so a vanished folder is
  // created again, and nothing else happens.
  toolkit.on_process_messages = nullptr;
  const std::string dest = Destination();
  std::filesystem::remove_all(FsPath(dest));
  window.lblInstallClick();
  EXPECT_TRUE(DirectoryExists(dest));
  EXPECT_FALSE(FileExists(Under(dest, "App32.exe")));
  EXPECT_EQ(services.shortcuts.size(), 1u);
  EXPECT_EQ(services.values.size(), 11u);
  EXPECT_TRUE(toolkit.messages.empty());
}

TEST_F(InstallRunTest, CleanInstallEmptiesTheFolderWithoutFollowingLinks) {
  const std::string dest = Destination();
  CreateDirectories(Under(dest, "old/deeper"));
  WriteWholeFile(Under(dest, "old/deeper/stale.txt"), "stale");
  WriteWholeFile(Under(dest, "settings.ini"), "mine");
  const std::string outside = Folder("outside");
  WriteWholeFile(outside + "keep.txt", "keep");
  std::error_code ec;
  std::filesystem::create_directory_symlink(FsPath(outside), FsPath(Under(dest, "link")), ec);
  const bool linked = !ec;

  TfrmMain& window = Ready();
  window.chbLaunch.SetChecked(false);
  window.cmbFolder.UserSetText(dest);
  ASSERT_TRUE(window.chbClean.visible());
  toolkit.Answer({MessageResult::kYes});
  window.chbClean.SetChecked(true);
  window.lblInstallClick();

  EXPECT_TRUE(window.installed());
  EXPECT_FALSE(FileExists(Under(dest, "settings.ini")));
  EXPECT_FALSE(DirectoryExists(Under(dest, "old")));
  EXPECT_TRUE(FileExists(Under(dest, "App32.exe")));
  EXPECT_EQ(ReadWholeFile(outside + "keep.txt"), "keep") << "the link's target is untouched";
  if (linked) {
    EXPECT_FALSE(DirectoryExists(Under(dest, "link")));
  }
}

TEST_F(InstallRunTest, NoCleanUnlessTheBoxIsShownAndTicked) {
  for (bool ticked_while_hidden : {false, true}) {
    SCOPED_TRACE(ticked_while_hidden ? "ticked, then hidden" : "not ticked");
    const std::string dest = Destination();
    TfrmMain& window = Ready();
    window.chbLaunch.SetChecked(false);
    if (ticked_while_hidden) {
      CreateDirectories(dest);
      window.cmbFolder.UserSetText(dest);
      ASSERT_TRUE(window.chbClean.visible());
      toolkit.Answer({MessageResult::kYes});
      window.chbClean.SetChecked(true);
      std::filesystem::remove_all(FsPath(dest));
      window.cmbFolder.UserSetText(dest);  // not there now: the box hides, keeping its tick
      ASSERT_FALSE(window.chbClean.visible());
      ASSERT_TRUE(window.chbClean.checked());
      CreateDirectories(dest);
    } else {
      CreateDirectories(dest);
      window.cmbFolder.UserSetText(dest);
    }
    WriteWholeFile(Under(dest, "settings.ini"), "mine");
    window.lblInstallClick();
    EXPECT_TRUE(window.installed());
    EXPECT_EQ(ReadWholeFile(Under(dest, "settings.ini")), "mine");
    Destroy();
    toolkit.messages.clear();
  }
}

TEST_F(InstallRunTest, AFailedItemUndoesTheWholeRun) {
  std::vector<PackageEntry> entries = AppEntries();
  PackageEntry lzma = Entry("lzma.bin", "not really compressed");
  lzma.method = 14;
  entries.push_back(lzma);
  entries.push_back(Entry("../escape.txt", "out"));
  TfrmMain& window = [&]() -> TfrmMain& {
    WritePackage(entries);
    return Create();
  }();
  window.cmbFolder.UserSetText(DestinationBase());
  const auto before = TreeSnapshot(DestinationBase());
  toolkit.Answer({MessageResult::kOk});
  window.lblInstallClick();

  ASSERT_EQ(toolkit.messages.size(), 1u);
  EXPECT_EQ(toolkit.messages[0].text,
            "Some files could not be installed:\r\nlzma.bin\r\n../escape.txt\r\n\r\n"
            "The installation was undone: the package is damaged.\r\nNothing was changed.");
  EXPECT_EQ(toolkit.messages[0].kind, MessageKind::kError);
  EXPECT_EQ(window.lblInstall.text(), "Installation failed");
  EXPECT_EQ(window.lblProgress.text(), "Nothing was changed.");
  EXPECT_FALSE(window.imgOk.visible());
  EXPECT_TRUE(window.installed()) << "closing asks nothing";
  // Nothing of the package stays, and no after-step runs.
  EXPECT_EQ(TreeSnapshot(DestinationBase()), before);
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.run.empty());
  EXPECT_TRUE(services.values.empty());
}

TEST_F(InstallRunTest, AJournalThatCannotRecordTheEndUndoesTheRun) {
  // An update whose last record, the one that ends the run, meets a full drive.
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "new"), Entry("b.txt", "b")});
  TfrmMain& window = Create();
  window.chbLaunch.SetChecked(false);
  window.cmbFolder.UserSetText(DestinationBase());
  const std::string dest = Destination();
  CreateDirectories(dest);
  WriteWholeFile(Under(dest, "a.txt"), "old");
  const auto before = TreeSnapshot(dest);
  toolkit.on_process_messages = [&] {
    if (InstallJournal* run = window.JournalForTesting()) {
      run->FailRecordsForTesting(JournalRecord::Kind::kCommitted);
    }
  };
  toolkit.Answer({MessageResult::kOk});
  window.lblInstallClick();

  ASSERT_EQ(toolkit.messages.size(), 1u);
  EXPECT_EQ(toolkit.messages[0].text,
            "Some files could not be installed:\r\n.zipsetup-journal\r\n\r\n"
            "The installation was undone: the destination's drive is full.\r\n"
            "Nothing was changed.");
  EXPECT_EQ(window.lblInstall.text(), "Installation failed");
  EXPECT_EQ(window.lblProgress.text(), "Nothing was changed.");
  EXPECT_EQ(TreeSnapshot(dest), before) << "the earlier file back, no journal left";
  EXPECT_TRUE(services.values.empty());
  EXPECT_TRUE(services.shortcuts.empty());
}

TEST_F(InstallRunTest, AHeldFileIsNamedBeforeAnythingIsWritten) {
  // Cancel installs nothing; Retry looks again and, once the program has let
  // go, installs.
  for (const MessageResult answer : {MessageResult::kCancel, MessageResult::kRetry}) {
    SCOPED_TRACE(answer == MessageResult::kCancel ? "cancel" : "retry");
    WritePackage({Entry("Info.txt", "Title=App"), Entry("app.exe", "new"), Entry("b.txt", "b")});
    TfrmMain& window = Create();
    window.chbLaunch.SetChecked(false);
    window.cmbFolder.UserSetText(DestinationBase());
    const std::string dest = Destination();
    CreateDirectories(dest);
    WriteWholeFile(Under(dest, "app.exe"), "old");
    WriteWholeFile(Under(dest, "settings.ini"), "mine");
    const std::string held = Under(dest, "app.exe");
    services.held[held] = {"App", "Explorer"};
    const auto before = TreeSnapshot(dest);
    services.held_files_asked = 0;
    services.on_held_files_asked = [&] {
      // The user closes the program while the question is up.
      if (services.held_files_asked == 1 && answer == MessageResult::kRetry) services.held.clear();
    };
    toolkit.Answer({answer});
    window.lblInstallClick();

    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].text,
              "These files are in use by another program:\r\n" + held +
                  " (held by App, Explorer)\r\n\r\n"
                  "Close the program that uses them, then choose Retry.\r\n"
                  "Cancel installs nothing.");
    EXPECT_EQ(toolkit.messages[0].buttons, ui::MessageButtons::kRetryCancel);
    if (answer == MessageResult::kCancel) {
      EXPECT_EQ(TreeSnapshot(dest), before) << "nothing written, no journal";
      EXPECT_FALSE(window.installed());
      EXPECT_EQ(window.lblInstall.text(), "Install") << "ready for another try";
    } else {
      EXPECT_EQ(services.held_files_asked, 2);
      EXPECT_TRUE(window.installed());
      EXPECT_EQ(ReadWholeFile(Under(dest, "app.exe")), "new");
      EXPECT_EQ(ReadWholeFile(Under(dest, "settings.ini")), "mine");
    }
    Destroy();
    toolkit.messages.clear();
    services.held.clear();
    std::filesystem::remove_all(FsPath(dest));
  }
}

TEST_F(InstallRunTest, ManyFailedItemsAreCounted) {
  std::vector<PackageEntry> entries = {Entry("Info.txt", "Title=App")};
  for (int i = 1; i <= 12; ++i) {
    PackageEntry bad = Entry("bad" + std::to_string(i) + ".bin", "x");
    bad.method = 14;
    entries.push_back(bad);
  }
  WritePackage(entries);
  TfrmMain& window = Create();
  window.chbLaunch.SetChecked(false);
  window.cmbFolder.UserSetText(DestinationBase());
  toolkit.Answer({MessageResult::kOk});
  window.lblInstallClick();
  std::string want = "Some files could not be installed:";
  for (int i = 1; i <= 10; ++i) want += "\r\nbad" + std::to_string(i) + ".bin";
  want +=
      "\r\nand 2 more\r\n\r\nThe installation was undone: the package is damaged.\r\n"
      "Nothing was changed.";
  ASSERT_EQ(toolkit.messages.size(), 1u);
  EXPECT_EQ(toolkit.messages[0].text, want);
}

TEST_F(InstallRunTest, CloseBetweenItemsRemovesTheFolderAndSkipsAfterSteps) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a"), Entry("b.txt", "b"),
                Entry("c.txt", "c")});
  TfrmMain& window = Create();
  window.cmbFolder.UserSetText(DestinationBase());
  const std::string dest = Destination();
  bool closed = false;
  bool a_was_there = false;
  int process_calls_at_close = 0;
  toolkit.on_process_messages = [&] {
    // After the second item (the first extracted file), as the user would.
    if (closed || window.prbProgress.position() < 50) return;
    closed = true;
    a_was_there = FileExists(Under(dest, "a.txt"));
    window.lblCloseClick();
    process_calls_at_close = toolkit.process_calls;
  };
  toolkit.Answer({MessageResult::kYes, MessageResult::kYes});
  window.lblInstallClick();  // the reader's abort ends the run quietly

  ASSERT_TRUE(closed);
  EXPECT_TRUE(a_was_there);
  EXPECT_EQ(toolkit.process_calls, process_calls_at_close) << "the extraction stopped at once";
  ASSERT_EQ(toolkit.messages.size(), 2u);
  EXPECT_EQ(toolkit.messages[0].text, kConfirmExit);
  EXPECT_EQ(toolkit.messages[1].text, kRemoveFolder);
  EXPECT_EQ(toolkit.messages[1].kind, MessageKind::kWarning);
  EXPECT_EQ(toolkit.messages[1].buttons, MessageButtons::kYesNo);
  EXPECT_GT(toolkit.wait_calls, 0) << "the pause waits for events";
  EXPECT_FALSE(DirectoryExists(dest)) << "emptied, then removed";
  EXPECT_TRUE(window.closed());
  EXPECT_TRUE(window.aborting());
  EXPECT_FALSE(window.installed());
  EXPECT_EQ(window.lblInstall.text(), "Installing . . .");
  EXPECT_FALSE(window.imgOk.visible());
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.run.empty());
  EXPECT_TRUE(services.values.empty());
  EXPECT_TRUE(toolkit.opened.empty());
}

TEST_F(InstallRunTest, CloseInsideAnItemRemovesThePartialFile) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a"),
                Entry("big.bin", std::string(4 << 20, 'z')), Entry("c.txt", "c")});
  TfrmMain& window = Create();
  window.cmbFolder.UserSetText(DestinationBase());
  const std::string dest = Destination();
  bool closed = false;
  toolkit.on_process_messages = [&] {
    if (closed || window.lblProgress.text() != "Extracting big.bin . . .") return;
    closed = true;
    window.lblCloseClick();
  };
  toolkit.Answer({MessageResult::kYes, MessageResult::kNo});  // leave, keep the folder
  window.lblInstallClick();

  ASSERT_TRUE(closed);
  EXPECT_EQ(toolkit.messages.size(), 2u);
  EXPECT_EQ(toolkit.wait_calls, 0);
  EXPECT_TRUE(FileExists(Under(dest, "a.txt")));
  EXPECT_FALSE(FileExists(Under(dest, "big.bin"))) << "the partial file is gone";
  EXPECT_FALSE(FileExists(Under(dest, "c.txt")));
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.values.empty());
}

TEST_F(InstallRunTest, CloseInsideAnItemWithRemovalLeavesNoFolder) {
  // On Windows the file being written is still open while the folder is
  // emptied; the removal must still be complete once the reader has stopped.
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a"),
                Entry("big.bin", std::string(4 << 20, 'z')), Entry("c.txt", "c")});
  TfrmMain& window = Create();
  window.cmbFolder.UserSetText(DestinationBase());
  const std::string dest = Destination();
  bool closed = false;
  toolkit.on_process_messages = [&] {
    if (closed || window.lblProgress.text() != "Extracting big.bin . . .") return;
    closed = true;
    window.lblCloseClick();
  };
  toolkit.Answer({MessageResult::kYes, MessageResult::kYes});  // leave, remove the folder
  window.lblInstallClick();

  ASSERT_TRUE(closed);
  EXPECT_FALSE(DirectoryExists(dest));
  EXPECT_TRUE(DirectoryExists(DestinationBase())) << "only the destination goes";
  EXPECT_TRUE(services.shortcuts.empty());
}

TEST_F(InstallRunTest, ClosingDuringAnUpdateGivesBackThePreviousVersion) {
  // The same folder as an earlier install, with the user's own files in it.
  for (const bool clean : {false, true}) {
    SCOPED_TRACE(clean ? "clean install" : "update");
    WritePackage({Entry("Info.txt", "Title=App"), Entry("app.exe", "new program"),
                  Entry("data/a.txt", "new a"), Entry("big.bin", std::string(4 << 20, 'z')),
                  Entry("c.txt", "new c")});
    const std::string dest = Destination();
    CreateDirectories(Under(dest, "data"));
    WriteWholeFile(Under(dest, "app.exe"), "old program");
    WriteWholeFile(Under(dest, "data/a.txt"), "old a");
    WriteWholeFile(Under(dest, "data/settings.ini"), "the user's settings");
    WriteWholeFile(Under(dest, "big.bin"), "old big");
    WriteWholeFile(Under(dest, "uninstall.bat"), "old script");
    const auto before = TreeSnapshot(dir.path());

    TfrmMain& window = Create();
    window.cmbFolder.UserSetText(dest);
    if (clean) {
      toolkit.Answer({MessageResult::kYes});
      window.chbClean.SetChecked(true);
    }
    bool closed = false;
    toolkit.on_process_messages = [&] {
      if (closed || window.lblProgress.text() != "Extracting big.bin . . .") return;
      closed = true;
      EXPECT_EQ(ReadWholeFile(Under(dest, "app.exe")), "new program");
      window.lblCloseClick();
    };
    toolkit.Answer({MessageResult::kYes, MessageResult::kYes});  // leave, remove what we did
    window.lblInstallClick();
    ASSERT_TRUE(closed);
    EXPECT_EQ(TreeSnapshot(dir.path()), before);
    toolkit.on_process_messages = nullptr;
    Destroy();
    std::filesystem::remove_all(FsPath(dest));
  }
}

TEST_F(InstallRunTest, ASecondCloseDuringTheRemovalPauseAsksNothing) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a"), Entry("b.txt", "b")});
  TfrmMain& window = Create();
  window.cmbFolder.UserSetText(DestinationBase());
  bool closed = false;
  int second_requests = 0;
  toolkit.on_process_messages = [&] {
    if (!closed && window.prbProgress.position() >= 50) {
      closed = true;
      window.lblCloseClick();
    } else if (closed && toolkit.wait_calls > 0 && second_requests == 0) {
      // Alt+F4 and the Close button while the removal pauses.
      for (; second_requests < 2; ++second_requests) EXPECT_TRUE(window.Close());
    }
  };
  toolkit.Answer({MessageResult::kYes, MessageResult::kYes});
  window.lblInstallClick();
  EXPECT_EQ(second_requests, 2);
  EXPECT_EQ(toolkit.messages.size(), 2u) << "the two questions, once";
  EXPECT_FALSE(DirectoryExists(Destination()));
}

TEST_F(InstallRunTest, TheEndOfTheSessionIsRefusedWhileInstallingAndUndoesTheRun) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a"),
                Entry("big.bin", std::string(4 << 20, 'z'))});
  TfrmMain& window = Create();
  window.cmbFolder.UserSetText(DestinationBase());
  std::string block_during;
  bool ended = false;
  toolkit.on_process_messages = [&] {
    if (ended || window.lblProgress.text() != "Extracting big.bin . . .") return;
    block_during = toolkit.session_end_block;
    // The user logs off anyway: no question, no pause, the run is undone.
    ended = true;
    window.DoEndSession();
    EXPECT_FALSE(DirectoryExists(Destination()));
  };
  window.lblInstallClick();
  ASSERT_TRUE(ended);
  EXPECT_EQ(block_during, "Installing App");
  EXPECT_EQ(toolkit.session_end_block, "");
  EXPECT_TRUE(toolkit.messages.empty());
  EXPECT_EQ(toolkit.wait_calls, 0);
  EXPECT_FALSE(DirectoryExists(Destination()));
  EXPECT_TRUE(services.shortcuts.empty());
}

TEST_F(InstallRunTest, CloseAtTheLastProgressEventEndsTheRunBeforeTheFinishedState) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("a.txt", "a")});
  TfrmMain& window = Create();
  window.cmbFolder.UserSetText(DestinationBase());
  int at_100 = 0;
  toolkit.on_process_messages = [&] {
    // The reader does not look at the answer of its closing report.
    if (window.prbProgress.position() == 100 && ++at_100 == 2) window.lblCloseClick();
  };
  toolkit.Answer({MessageResult::kYes, MessageResult::kNo});  // leave, keep the folder
  window.lblInstallClick();
  EXPECT_EQ(at_100, 2);
  EXPECT_TRUE(window.aborting());
  EXPECT_FALSE(window.installed());
  EXPECT_EQ(window.lblInstall.text(), "Installing . . .");
  EXPECT_TRUE(FileExists(Under(Destination(), "a.txt")));
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.run.empty());
  EXPECT_TRUE(toolkit.opened.empty());
  EXPECT_TRUE(services.values.empty());
}

TEST_F(InstallRunTest, OtherExtractionErrorsLeaveTheRunToTheCaller) {
  WritePackage({Entry("Info.txt", "Title=App"), Entry("sub/file.txt", "x")});
  TfrmMain& window = Create();
  window.cmbFolder.UserSetText(DestinationBase());
  CreateDirectories(Destination());
  WriteWholeFile(Under(Destination(), "sub"), "a file where a folder must go");
  EXPECT_THROW(window.lblInstallClick(), ArchiveError);
  EXPECT_TRUE(window.installing());
  EXPECT_FALSE(window.installed());
  EXPECT_TRUE(services.shortcuts.empty());
  EXPECT_TRUE(services.values.empty());
  // The run stays unfinished, so leaving offers to remove the folder.
  toolkit.Answer({MessageResult::kYes, MessageResult::kNo});
  EXPECT_TRUE(window.Close());
  ASSERT_EQ(toolkit.messages.size(), 2u);
  EXPECT_EQ(toolkit.messages[1].text, kRemoveFolder);
}

TEST_F(InstallRunTest, PluginLinks) {
  struct Case {
    const char* name;
    const char* manifest;
    bool tick;
    bool linked;
  } cases[] = {
      {"plug-in", "Title=Synth\nWin32=App32.exe\nVSTPlugin=1", true, true},
      {"plug-in, box unticked", "Title=Synth\nWin32=App32.exe\nVSTPlugin=1", false, false},
      {"no plug-in", "Title=Synth\nWin32=App32.exe", true, false},
      {"title with %", "Title=100%\nWin32=App32.exe\nVSTPlugin=1", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.as_administrator.clear();
    TfrmMain& window = CreateWith(c.manifest);
    window.chbLaunch.SetChecked(false);
    window.chbVST.SetChecked(c.tick);
    window.cmbFolder.UserSetText(DestinationBase());
    window.lblInstallClick();
    ASSERT_TRUE(window.installed());
    ASSERT_EQ(services.as_administrator.size(), c.linked ? 1u : 0u);
    if (c.linked) {
      const StartedProgram& cmd = services.as_administrator[0];
      const std::string dest = window.cmbFolder.text();
      const std::string link = " & mklink /D \"Synth\" \"" + dest + "\"";
      EXPECT_EQ(cmd.file, "C:\\Windows\\system32\\cmd.exe");
      EXPECT_EQ(cmd.parameters,
                "/c C: & mkdir \"C:\\Program Files\\VSTPlugins\" & cd \"C:\\Program "
                "Files\\VSTPlugins\"" +
                    link +
                    " & mkdir \"C:\\Program Files\\Steinberg\\VSTPlugins\" & cd \"C:\\Program "
                    "Files\\Steinberg\\VSTPlugins\"" +
                    link +
                    " & mkdir \"C:\\Program Files\\Common Files\\VST3\" & cd \"C:\\Program "
                    "Files\\Common Files\\VST3\"" +
                    link);
      EXPECT_FALSE(cmd.show);
      EXPECT_FALSE(cmd.wait);
      EXPECT_EQ(cmd.owner, FakeToolkit::kWindow);
      // Between the shortcut and the end of the run.
      const auto shortcut = std::find(journal.begin(), journal.end(), "shortcut: Synth");
      const auto links = std::find(journal.begin(), journal.end(),
                                   "as administrator: C:\\Windows\\system32\\cmd.exe");
      EXPECT_LT(shortcut, links);
    }
    journal.clear();
    Destroy();
  }
}

TEST_F(InstallRunTest, UninstallSupportFailuresAreSilent) {
  struct Case {
    const char* name;
    bool open_fails;
    const char* failing_value;
    bool block_script;
    size_t values;
  } cases[] = {
      {"key cannot be opened", true, "", false, 0},
      {"a value cannot be written", false, "InstallDate", false, 4},
      {"script cannot be written", false, "", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.values.clear();
    services.opened_keys.clear();
    services.open_key_fails = c.open_fails;
    services.failing_value = c.failing_value;
    TfrmMain& window = Ready();
    window.chbLaunch.SetChecked(false);
    const std::string dest = DestinationBase() + c.name + sep + "App";
    CreateDirectories(dest);
    if (c.block_script) CreateDirectories(Under(dest, "uninstall.bat"));
    window.cmbFolder.UserSetText(dest);
    window.lblInstallClick();
    EXPECT_TRUE(window.installed());
    EXPECT_TRUE(toolkit.messages.empty());
    EXPECT_EQ(services.values.size(), c.values);
    EXPECT_EQ(services.opened_keys.size(), c.block_script ? 0u : 1u);
    if (!c.block_script) {
      EXPECT_TRUE(FileExists(Under(dest, "uninstall.bat")));
    }
    Destroy();
  }
}

}  // namespace
}  // namespace zipsetup::testing
