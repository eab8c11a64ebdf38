// The destination box, Browse, the portable and clean-install options and the
// space the package needs.
#include "core/frm_main_fixture.h"
#include "install/uninstall_script.h"

namespace zipsetup::testing {
namespace {

using ui::MessageKind;
using ui::MessageResult;

constexpr char kConfirmClean[] =
    "Your files and settings in the destination folder will be removed.\r\nAre you sure?";

using DestinationWindowTest = SetupWindowTest;

TEST_F(DestinationWindowTest, SuggestionsDefaultAndProgramFilesLast) {
  for (bool windows64 : {true, false}) {
    SCOPED_TRACE(windows64 ? "64-bit" : "32-bit");
    services.windows64 = windows64;
    WritePackage(AppEntries());
    TfrmMain& window = Create();
    const std::string local = services.folders[kCsidlLocalAppData];
    const std::vector<std::string> want = {
        JoinPath(PathFolder(dir.Join("Setup.exe")), "App"),
        "C:\\App",
        local + "App",
        local + "Programs\\App",
        services.folders[kCsidlDesktopDirectory] + "App",
        windows64 ? "C:\\Program Files\\App" : "C:\\Program Files (x86)\\App",
    };
    EXPECT_EQ(window.cmbFolder.items(), want);
    EXPECT_EQ(window.cmbFolder.text(), local + "Programs\\App");
    Destroy();
  }
}

TEST_F(DestinationWindowTest, CommandLineArgumentIsTakenUnchanged) {
  start.options = ParseSetupOptions({"D:\\Tools", "ignored"});
  WritePackage(AppEntries());
  TfrmMain& window = Create();
  EXPECT_EQ(window.cmbFolder.text(), "D:\\Tools");
  EXPECT_EQ(window.cmbFolder.items().size(), 6u);
}

// An installed copy of the title is suggested first, for an update in place:
// an entry of the title whose folder holds our script, under this run's root.
TEST_F(DestinationWindowTest, TheFolderOfAnEarlierInstallComesFirst) {
  const std::string earlier = dir.Join("Earlier");
  ASSERT_TRUE(CreateDirectories(earlier));
  WriteWholeFile(dir.Join("Earlier/uninstall.bat"), "@echo off\r\n");
  const std::string key = UninstallKey("{0}");
  struct Case {
    const char* name;
    RegistryRoot root;
    std::string title;
    std::string location;
    bool suggested;
  } cases[] = {
      {"the title's entry", RegistryRoot::kCurrentUser, "App", earlier, true},
      {"another title", RegistryRoot::kCurrentUser, "Other", earlier, false},
      {"a folder without our script", RegistryRoot::kCurrentUser, "App", dir.path(), false},
      {"another root", RegistryRoot::kLocalMachine, "App", earlier, false},
  };
  WritePackage(AppEntries());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.registry.clear();
    services.registry[{c.root, UninstallKey("{1}")}] = {{"DisplayName", "Unrelated"}};
    services.registry[{c.root, key}] = {{"DisplayName", c.title}, {"InstallLocation", c.location}};
    TfrmMain& window = Create();
    EXPECT_EQ(window.cmbFolder.text(),
              c.suggested ? earlier : services.folders[kCsidlLocalAppData] + "Programs\\App");
    Destroy();
  }
}

TEST_F(DestinationWindowTest, CleanBoxFollowsTheFoldersExistence) {
  const std::string existing = Folder("there/App");
  start.options.destination = existing;
  WritePackage(AppEntries());
  TfrmMain& window = Create();
  EXPECT_TRUE(window.chbClean.visible()) << "checked at creation, for the argument";

  toolkit.Answer({MessageResult::kYes});
  window.chbClean.SetChecked(true);
  window.cmbFolder.UserSetText(dir.Join("not-there"));
  EXPECT_FALSE(window.chbClean.visible());
  EXPECT_TRUE(window.chbClean.checked()) << "hiding keeps the tick";
  window.cmbFolder.UserSetText(existing);
  EXPECT_TRUE(window.chbClean.visible());

  window.cmbFolder.SetEnabled(false);
  window.cmbFolderChange();
  EXPECT_FALSE(window.chbClean.visible()) << "a disabled box offers no clean install";
}

TEST_F(DestinationWindowTest, CleanBoxOnlyForAFolderOfThisApplication) {
  const std::string shell = Folder("Users/someone/Documents");
  services.shell_folders = {shell.substr(0, shell.size() - 1)};
  const std::string scripted = Folder("Games/Old");
  WriteWholeFile(scripted + "uninstall.bat", "del ...");
  struct Case {
    std::string folder;
    bool shown;
  } cases[] = {
      {Folder("Apps/App"), true},     // named after the title
      {Folder("Apps/APP"), true},     // in any letter case
      {scripted, true},               // holds an earlier install's script
      {Folder("Apps/Other"), false},  // somebody else's folder
      {shell, false},                 // a folder the shell names
      {Folder("Users"), false},       // one that holds such a folder
      {Folder("Users/someone/Documents/App"), true},
  };
  WritePackage(AppEntries());
  TfrmMain& window = Create();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    window.cmbFolder.UserSetText(c.folder);
    EXPECT_EQ(window.chbClean.visible(), c.shown);
  }
}

TEST_F(DestinationWindowTest, CleanConfirmation) {
  TfrmMain& window = Ready();
  toolkit.Answer({MessageResult::kNo});
  window.chbClean.SetChecked(true);
  EXPECT_FALSE(window.chbClean.checked());
  ASSERT_EQ(toolkit.messages.size(), 1u) << "No asks once";
  EXPECT_EQ(toolkit.messages[0].text, kConfirmClean);
  EXPECT_EQ(toolkit.messages[0].kind, MessageKind::kWarning);
  EXPECT_EQ(toolkit.messages[0].buttons, ui::MessageButtons::kYesNo);

  toolkit.Answer({MessageResult::kYes});
  window.chbClean.SetChecked(true);
  EXPECT_TRUE(window.chbClean.checked());
  window.chbClean.SetChecked(false);
  EXPECT_EQ(toolkit.messages.size(), 2u) << "unticking asks nothing";
}

TEST_F(DestinationWindowTest, BrowseChoosesTheParent) {
  TfrmMain& window = Ready();
  const std::string before = window.cmbFolder.text();
  toolkit.folder_choice.reset();
  window.btnFolder.on_click();
  EXPECT_EQ(window.cmbFolder.text(), before) << "cancel changes nothing";
  EXPECT_EQ(toolkit.folder_captions, std::vector<std::string>{"Select Parent Folder"});

  toolkit.folder_choice = "D:\\";
  window.btnFolder.on_click();
  EXPECT_EQ(window.cmbFolder.text(), "D:\\App");

  const std::string parent = Folder("parent");
  CreateDirectories(parent + "App");
  toolkit.folder_choice = parent;
  window.btnFolder.on_click();
  EXPECT_EQ(window.cmbFolder.text(), parent + "App");
  EXPECT_TRUE(window.chbClean.visible()) << "the box is told of the change";
}

TEST_F(DestinationWindowTest, PortableSwitchesDestinationAndShortcut) {
  TfrmMain& window = Ready();
  const std::string desktop_entry = services.folders[kCsidlDesktopDirectory] + "App";
  const std::string default_entry = services.folders[kCsidlLocalAppData] + "Programs\\App";
  window.chbPortable.SetChecked(true);
  EXPECT_EQ(window.cmbFolder.text(), desktop_entry);
  EXPECT_FALSE(window.chbShortCut.checked());

  window.cmbFolder.UserSetText("E:\\Elsewhere");
  window.chbShortCut.SetChecked(true);
  window.chbPortable.SetChecked(false);
  EXPECT_EQ(window.cmbFolder.text(), default_entry) << "a chosen folder is replaced";
  EXPECT_TRUE(window.chbShortCut.checked());

  CreateDirectories(desktop_entry);
  window.chbPortable.SetChecked(true);
  EXPECT_TRUE(window.chbClean.visible());
}

TEST_F(DestinationWindowTest, RequiredSpace) {
  struct Case {
    const char* name;
    std::vector<PackageEntry> extra;
    int64_t files;  // in whole clusters
    const char* text;
  } cases[] = {
      {"one 100-byte file and an empty folder",
       {Entry("a.bin", std::string(100, 'a')), FolderEntry("empty/")},
       4096,
       "At least 1.0 MB of free disk space is required."},
      {"half a MiB more",
       {Entry("b.bin", std::string(524288, 'b'))},
       524288,
       "At least 1.5 MB of free disk space is required."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string manifest = "Title=App";
    std::vector<PackageEntry> entries = c.extra;
    entries.push_back(Entry("Info.txt", manifest));
    WritePackage(entries);
    TfrmMain& window = Create();
    // Every item counts, the manifest too, each in whole clusters of the
    // common size until a folder is chosen.
    EXPECT_EQ(window.required_size(), 1048576 + c.files + 4096);
    EXPECT_EQ(window.lblSpace.text(), c.text);
    Destroy();
  }
}

}  // namespace
}  // namespace zipsetup::testing
