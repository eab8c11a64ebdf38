// Creation, showing, closing and destruction of the setup window, and what
// the manifest changes on it.
#include <cstdlib>
#include <optional>
#include <string>

#include "core/frm_main_fixture.h"
#include "package/marker.h"

namespace zipsetup::testing {
namespace {

using ui::MessageButtons;
using ui::MessageKind;
using ui::MessageResult;

constexpr char kNotFound[] =
    "File \"Setup.dat\" not found!\rYou might need to download the Setup file again.";
constexpr char kCorrupted[] =
    "File \"Setup.dat\" is corrupted!\rYou might need to download the Setup file again.";
constexpr char kConfirmExit[] =
    "Setup is not complete. If you exit now, the program will not be installed.\r\r"
    "You may run Setup again at another time to complete the installation.\r\rExit Setup?";

using LifecycleTest = SetupWindowTest;

TEST_F(LifecycleTest, GoodPackageLoadsAndShowsQuietly) {
  WritePackage(AppEntries());
  TfrmMain& window = Create();
  EXPECT_TRUE(window.package_loaded());
  EXPECT_FALSE(window.installing());
  EXPECT_FALSE(window.package().appended);
  EXPECT_EQ(window.package().path, dir.Join("Setup.dat"));
  EXPECT_EQ(window.title(), "App");
  EXPECT_EQ(window.exe32(), "App32.exe");
  EXPECT_EQ(window.exe64(), "bin/App64.exe");
  EXPECT_EQ(toolkit.process_calls, 0) << "no events are handled before the window is shown";
  EXPECT_EQ(window.lblProgress.text(), "Initializing . . .");
  window.DoShow();
  EXPECT_TRUE(toolkit.messages.empty());
  EXPECT_FALSE(toolkit.terminated);
  Destroy();
  EXPECT_TRUE(FileExists(dir.Join("Setup.dat"))) << "a package beside the program stays";
}

TEST_F(LifecycleTest, UnusablePackagesAreReportedWhenShown) {
  struct Case {
    const char* name;
    std::function<void(SetupWindowTest&)> prepare;
    const char* message;
  } cases[] = {
      {"missing", [](SetupWindowTest&) {}, kNotFound},
      {"not a ZIP archive",
       [](SetupWindowTest& t) { WriteWholeFile(t.dir.Join("Setup.dat"), "just some text"); },
       kCorrupted},
      {"no manifest", [](SetupWindowTest& t) { t.WritePackage({Entry("App32.exe", "MZ")}); },
       kCorrupted},
      {"manifest only inside a folder",
       [](SetupWindowTest& t) { t.WritePackage({Entry("docs/Info.txt", "Title=App")}); },
       kCorrupted},
      {"another password",
       [](SetupWindowTest& t) {
         t.WritePackage(t.AppEntries(), "not the package password!!!!!!!!");
       },
       kCorrupted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeleteFileAt(dir.Join("Setup.dat"));
    toolkit.messages.clear();
    toolkit.terminated = false;
    c.prepare(*this);
    toolkit.Answer({MessageResult::kOk});
    TfrmMain& window = Create();
    EXPECT_FALSE(window.package_loaded());
    window.DoShow();
    ASSERT_EQ(toolkit.messages.size(), 1u);
    EXPECT_EQ(toolkit.messages[0].text, c.message);
    EXPECT_EQ(toolkit.messages[0].kind, MessageKind::kError);
    EXPECT_EQ(toolkit.messages[0].buttons, MessageButtons::kOk);
    EXPECT_TRUE(toolkit.terminated);
    EXPECT_EQ(toolkit.exit_code, 0);
    Destroy();
  }
}

TEST_F(LifecycleTest, MissingPackageEmptiesTitleAndVersion) {
  TfrmMain& window = Create();
  EXPECT_EQ(window.lblTitle.text(), "");
  EXPECT_EQ(window.lblVersion.text(), "");
  EXPECT_EQ(window.reader(), nullptr);
}

TEST_F(LifecycleTest, AppendedPackageIsReadWhereItLiesAndNothingIsWritten) {
  const std::string marker(PackageMarker());
  const std::string temp = Folder("temp");
  TempFolderOverride temp_override(temp);
  for (bool damaged : {false, true}) {
    SCOPED_TRACE(damaged ? "damaged package" : "good package");
    std::string package = PackageBytes(AppEntries(), [] {
      PackageOptions options;
      options.password = settings::kPackagePassword;
      return options;
    }());
    if (damaged) package = "garbage, not an archive";
    WriteWholeFile(dir.Join("Setup.exe"), "MZ image " + marker + " code " + marker + package);

    if (damaged) toolkit.Answer({MessageResult::kOk});
    TfrmMain& window = Create();
    EXPECT_TRUE(window.package().appended);
    EXPECT_EQ(window.package().path, dir.Join("Setup.exe"));
    EXPECT_EQ(window.package_loaded(), !damaged);
    // Nothing is copied out of the program, so a killed setup leaves nothing.
    EXPECT_TRUE(TreeSnapshot(temp).empty());
    EXPECT_FALSE(FileExists(dir.Join("Setup.dat")));
    window.DoShow();
    if (damaged) {
      // Only "Setup.dat" beside the program is looked at for the message.
      ASSERT_EQ(toolkit.messages.size(), 1u);
      EXPECT_EQ(toolkit.messages.back().text, kNotFound);
    }
    Destroy();
    toolkit.messages.clear();
  }
}

TEST_F(LifecycleTest, CloseBeforeInstallAsksOnce) {
  TfrmMain& window = Ready();
  toolkit.Answer({MessageResult::kNo});
  EXPECT_FALSE(window.Close());
  EXPECT_FALSE(window.aborting());
  ASSERT_EQ(toolkit.messages.size(), 1u);
  EXPECT_EQ(toolkit.messages[0].text, kConfirmExit);
  EXPECT_EQ(toolkit.messages[0].kind, MessageKind::kConfirmation);
  EXPECT_EQ(toolkit.messages[0].buttons, MessageButtons::kYesNo);
  EXPECT_FALSE(toolkit.terminated);

  toolkit.Answer({MessageResult::kYes});
  EXPECT_TRUE(window.Close());
  EXPECT_EQ(toolkit.messages.size(), 2u) << "no question about a destination folder";
  EXPECT_TRUE(toolkit.terminated);
}

TEST_F(LifecycleTest, ConfirmedCloseCannotBeTakenBack) {
  TfrmMain& window = Ready();
  toolkit.Answer({MessageResult::kYes, MessageResult::kNo});
  bool can_close = false;
  window.FormCloseQuery(can_close);
  EXPECT_TRUE(can_close);
  window.FormCloseQuery(can_close);
  EXPECT_TRUE(can_close) << "No after an earlier Yes";
}

TEST_F(LifecycleTest, CloseAfterFinishedInstallAsksNothing) {
  TfrmMain& window = Ready();
  window.chbLaunch.SetChecked(false);
  window.lblInstallClick();
  ASSERT_TRUE(window.installed());
  EXPECT_TRUE(window.Close());
  EXPECT_TRUE(toolkit.messages.empty());
  EXPECT_TRUE(DirectoryExists(Destination()));
}

TEST_F(LifecycleTest, ReaderIsClosedAtDestruction) {
  TfrmMain& window = Ready();
  ASSERT_NE(window.reader(), nullptr);
  window.DoDestroy();
  EXPECT_EQ(window.reader(), nullptr);
  EXPECT_TRUE(window.web_pages().empty());
}

TEST_F(LifecycleTest, AdministratorColouring) {
  const ui::Color red{0xFF, 0, 0};
  for (bool administrator : {false, true}) {
    SCOPED_TRACE(administrator ? "administrator" : "user");
    services.administrator = administrator;
    TfrmMain& window = Ready();
    const ui::Color frame = administrator ? red : ui::Color{0xFF, 0x80, 0x40};
    EXPECT_EQ(window.Shape1.pen_color(), frame);
    EXPECT_EQ(window.Shape1.pen_width(), 1);
    const ui::Color install = administrator ? red : ui::Color{0xFF, 0x53, 0x00};
    EXPECT_EQ(window.shpInstall1.brush_color(), install);
    EXPECT_EQ(window.shpInstall2.brush_color(), install);
    EXPECT_EQ(window.shpClose1.brush_color(), (ui::Color{0xC0, 0xC0, 0xC0}));
    EXPECT_EQ(window.shpClose2.brush_color(), (ui::Color{0xC0, 0xC0, 0xC0}));
    Destroy();
  }
}

TEST_F(LifecycleTest, ManifestTitleAndVersion) {
  struct Case {
    const char* manifest;
    const char* title;  // lblTitle and FTitle
    const char* launch;
    const char* portable;
    const char* version;
  } cases[] = {
      {"title = My App\n", "My App", "Launch My App after install", "Install My App as portable",
       "version"},
      {"Title=First\rTitle=Second\rVERSION = 2 ", "Second", "Launch Second after install",
       "Install Second as portable", "v2 "},
      {"\xEF\xBB\xBFTitle=Noted\r\nVersion=3\r\n", "Noted", "Launch Noted after install",
       "Install Noted as portable", "v3 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    TfrmMain& window = CreateWith(c.manifest);
    EXPECT_TRUE(window.package_loaded());
    EXPECT_EQ(window.lblTitle.text(), c.title);
    EXPECT_EQ(window.title(), c.title);
    EXPECT_EQ(window.chbLaunch.caption(), c.launch);
    EXPECT_EQ(window.chbPortable.caption(), c.portable);
    EXPECT_EQ(window.lblVersion.text(), c.version);
    Destroy();
  }
}

TEST_F(LifecycleTest, ATitleThatCannotNameAFolderMakesThePackageDamaged) {
  // The title ends every suggested destination: without one they would be
  // the bare parent folders, and "C:\" would be offered for a clean install.
  for (const char* manifest :
       {"", "Version=2.0", "Title\r\nVersion=2.0", "Title=  ", "Title=.", "Title=..", "Title=a\\b",
        "Title=a/b", "Title=Con", "Title=App.", "Title=A\"B",
        "Title=A\x01"
        "B",
        "Title=Why?"}) {
    SCOPED_TRACE(manifest);
    TfrmMain& window = CreateWith(manifest);
    EXPECT_FALSE(window.package_loaded());
    toolkit.Answer({ui::MessageResult::kOk});
    window.FormShow();
    EXPECT_EQ(toolkit.messages.back().text,
              "File \"Setup.dat\" is corrupted!\rYou might need to download the Setup file again.");
    Destroy();
  }
}

TEST_F(LifecycleTest, ManifestPluginOptionAndNote) {
  struct Case {
    const char* manifest;
    bool administrator;
    bool box;
    bool note;
  } cases[] = {
      {"", false, false, false},
      {"VSTPlugin=1", false, true, true},
      {"VSTPlugin=0", false, true, true},
      {"vstplugin=no", false, true, true},
      {"VSTPlugin", false, true, true},
      {"VSTPlugin=1", true, true, false},
      {"VSTPlugins=1", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manifest);
    services.administrator = c.administrator;
    TfrmMain& window = CreateWith(std::string("Title=A\n") + c.manifest);
    EXPECT_EQ(window.chbVST.visible(), c.box);
    EXPECT_EQ(window.lblVST.visible(), c.note);
    EXPECT_TRUE(window.chbVST.checked());
    Destroy();
  }
}

TEST_F(LifecycleTest, ManifestExecutablesAndWebPages) {
  TfrmMain& window = CreateWith(
      "Title=A\nWin32 = x86\\a.exe\nWin64=x64\\a.exe\nWinArm64=arm\\a.exe\n"
      "WebPage=https://example.com/buy?id=7&x=1\nWebPage=\nWebPage = https://example.com/b \n"
      "Win32=x86\\b.exe\n");
  EXPECT_EQ(window.exe32(), "x86\\b.exe");
  EXPECT_EQ(window.exe64(), "x64\\a.exe");
  EXPECT_EQ(window.exe_arm64(), "arm\\a.exe");
  const std::vector<std::string> pages = {"https://example.com/buy?id", "",
                                          "https://example.com/b"};
  EXPECT_EQ(window.web_pages(), pages);
}

TEST_F(LifecycleTest, LayoutInStackingOrder) {
  struct Row {
    const char* name;
    int left, top, width, height;
    bool visible;
  } rows[] = {
      {"Shape1", 0, 0, 722, 512, true},          {"shpInstall2", 41, 432, 496, 57, true},
      {"prbProgress", 288, 362, 400, 32, false}, {"lblProgress", 288, 344, 72, 15, false},
      {"shpInstall1", 536, 432, 40, 57, true},   {"shpClose1", 589, 432, 40, 57, true},
      {"shpClose2", 628, 432, 104, 57, true},    {"lblInstall", 256, 446, 261, 25, true},
      {"lblClose", 643, 446, 47, 25, true},      {"lblTitle", 288, 24, 400, 49, true},
      {"lblVersion", 288, 74, 400, 30, true},    {"btnFolder", 624, 145, 64, 25, true},
      {"chbShortCut", 288, 192, 153, 19, true},  {"chbLaunch", 288, 232, 118, 19, true},
      {"lblFolder", 288, 128, 94, 15, true},     {"lblSite", 593, 493, 125, 15, true},
      {"lblSpace", 288, 405, 203, 15, true},     {"imgOk", 527, 434, 64, 64, false},
      {"cmbFolder", 288, 146, 333, 23, true},    {"chbPortable", 288, 272, 110, 19, true},
      {"Image1", -274, -19, 550, 550, true},     {"chbVST", 288, 312, 178, 19, false},
      {"lblVST", 471, 314, 166, 15, false},      {"chbClean", 608, 192, 82, 19, true},
  };
  TfrmMain window(toolkit, services, start, false);
  EXPECT_EQ(window.caption(), "Setup");
  EXPECT_EQ(window.client_width(), 722);
  EXPECT_EQ(window.client_height(), 512);
  ASSERT_EQ(window.controls().size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const ui::Control& control = *window.controls()[i];
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(control.name(), rows[i].name);
    EXPECT_EQ(control.left(), rows[i].left);
    EXPECT_EQ(control.top(), rows[i].top);
    EXPECT_EQ(control.width(), rows[i].width);
    EXPECT_EQ(control.height(), rows[i].height);
    EXPECT_EQ(control.visible(), rows[i].visible);
  }
  // The close bar runs past the right edge and is cut there.
  EXPECT_GT(window.shpClose2.left() + window.shpClose2.width(), window.client_width());
  EXPECT_EQ(window.first_focus(), &window.lblInstall) << "Enter on a fresh window installs";
  EXPECT_EQ(window.lblSite.text(), "by Varnholt\u00ae");
}

TEST_F(LifecycleTest, TabOrderAndCursors) {
  TfrmMain window(toolkit, services, start, false);
  const ui::Control* by_tab[] = {&window.prbProgress, &window.btnFolder, &window.chbShortCut,
                                 &window.chbLaunch,   &window.cmbFolder, &window.chbPortable,
                                 &window.chbVST,      &window.chbClean};
  for (int i = 0; i < static_cast<int>(std::size(by_tab)); ++i) {
    EXPECT_EQ(by_tab[i]->tab_order(), i) << by_tab[i]->name();
  }
  for (const auto& control : window.controls()) {
    const std::string& name = control->name();
    const bool hand = name.starts_with("shp") || name == "lblInstall" || name == "lblClose" ||
                      name == "lblSite" || name == "btnFolder" || name.starts_with("chb");
    EXPECT_EQ(control->cursor(), hand ? ui::Cursor::kHand : ui::Cursor::kDefault) << name;
  }
}

TEST_F(LifecycleTest, LabelLooks) {
  TfrmMain window(toolkit, services, start, false);
  EXPECT_EQ(window.lblInstall.font(), (ui::Font{19, true, false, ui::kWhite}));
  EXPECT_EQ(window.lblInstall.h_align(), ui::HAlign::kRight);
  EXPECT_EQ(window.lblClose.font(), (ui::Font{19, true, false, ui::kWhite}));
  EXPECT_EQ(window.lblTitle.font(), (ui::Font{27, true, false, ui::kBlack}));
  EXPECT_EQ(window.lblTitle.h_align(), ui::HAlign::kRight);
  EXPECT_EQ(window.lblTitle.v_align(), ui::VAlign::kBottom);
  EXPECT_EQ(window.lblVersion.font(), (ui::Font{15, true, false, ui::Color{0x80, 0x80, 0x80}}));
  EXPECT_EQ(window.lblVersion.h_align(), ui::HAlign::kRight);
  EXPECT_EQ(window.lblSite.font().color, (ui::Color{0, 0, 0xFF}));
  EXPECT_EQ(window.lblSite.h_align(), ui::HAlign::kRight);
  EXPECT_EQ(window.lblVST.font().color, (ui::Color{0x80, 0x80, 0x80}));
  EXPECT_EQ(window.shpInstall1.form(), ui::Shape::Form::kTriangleRight);
  EXPECT_EQ(window.shpClose1.form(), ui::Shape::Form::kTriangleLeft);
  EXPECT_EQ(window.shpInstall1.pen_width(), 0);
  EXPECT_EQ(window.shpClose2.pen_width(), 0);
}

}  // namespace
}  // namespace zipsetup::testing
