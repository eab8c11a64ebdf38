// The window's controls: where they sit (at 96 DPI; the toolkit scales the
// layout for the display), how they look, which handler each of their events
// reaches, and what the keyboard and screen readers make of them.
#include <initializer_list>

#include "app/artwork.h"
#include "app/frm_main.h"
#include "build_settings.h"

namespace zipsetup {

namespace {

constexpr ui::Color kFrameOrange{0xFF, 0x80, 0x40};
constexpr ui::Color kInstallOrange{0xFF, 0x53, 0x00};
constexpr ui::Color kSilver{0xC0, 0xC0, 0xC0};
constexpr ui::Color kGrey{0x80, 0x80, 0x80};
constexpr ui::Color kBlue{0x00, 0x00, 0xFF};

using Outline = ui::Shape::Form;
using Controls = std::initializer_list<ui::Control*>;

ui::Font MakeFont(int height, bool bold, ui::Color color) {
  ui::Font font;
  font.height = height;
  font.bold = bold;
  font.color = color;
  return font;
}

}  // namespace

TfrmMain::TfrmMain(ui::Toolkit& toolkit, SystemServices& services, ProgramStart start,
                   bool has_persian_keyboard, RunReport* report)
    : ui::Form(toolkit, "Setup", 722, 512),
      FServices(services),
      FStart(std::move(start)),
      FHasPersianKeyboard(has_persian_keyboard),
      FReport(report ? *report : FNoReport),
      Shape1(Add<ui::Shape>("Shape1", Outline::kRectangle, 0, 0, 722, 512)),
      shpInstall2(Add<ui::Shape>("shpInstall2", Outline::kRectangle, 41, 432, 496, 57)),
      prbProgress(Add<ui::ProgressBar>("prbProgress", 288, 362, 400, 32)),
      lblProgress(Add<ui::Label>("lblProgress", "Initializing . . .", 288, 344, 72, 15, true)),
      shpInstall1(Add<ui::Shape>("shpInstall1", Outline::kTriangleRight, 536, 432, 40, 57)),
      shpClose1(Add<ui::Shape>("shpClose1", Outline::kTriangleLeft, 589, 432, 40, 57)),
      shpClose2(Add<ui::Shape>("shpClose2", Outline::kRectangle, 628, 432, 104, 57)),
      lblInstall(Add<ui::Label>("lblInstall", "Install", 256, 446, 261, 25, false)),
      lblClose(Add<ui::Label>("lblClose", "Close", 643, 446, 47, 25, true)),
      lblTitle(Add<ui::Label>("lblTitle", "Application Name", 288, 24, 400, 49, false)),
      lblVersion(Add<ui::Label>("lblVersion", "version", 288, 74, 400, 30, false)),
      btnFolder(Add<ui::Button>("btnFolder", "Browse ...", 624, 145, 64, 25)),
      chbShortCut(
          Add<ui::CheckBox>("chbShortCut", "Create a desktop shortcut", true, 288, 192, 153, 19)),
      chbLaunch(Add<ui::CheckBox>("chbLaunch", "Launch after install", true, 288, 232, 118, 19)),
      lblFolder(Add<ui::Label>("lblFolder", "Destination folder", 288, 128, 94, 15, true)),
      lblSite(Add<ui::Label>("lblSite", std::string("by ") + settings::kPublisher + "\u00ae", 593,
                             493, 125, 15, false)),
      lblSpace(Add<ui::Label>("lblSpace", "At least 0 of free disk space is required.", 288, 405,
                              203, 15, true)),
      imgOk(Add<ui::Picture>("imgOk", 527, 434, kCheckMarkSize, kCheckMarkSize,
                             [](int size, int) { return CheckMarkImage(size); })),
      cmbFolder(Add<ui::ComboBox>("cmbFolder", 288, 146, 333, 23, 15)),
      chbPortable(
          Add<ui::CheckBox>("chbPortable", "Install as portable", false, 288, 272, 110, 19)),
      Image1(Add<ui::Picture>("Image1", -274, -19, kEmblemSize, kEmblemSize,
                              [](int size, int) { return PublisherEmblem(size); })),
      chbVST(
          Add<ui::CheckBox>("chbVST", "Add links in VST Plugin folders", true, 288, 312, 178, 19)),
      lblVST(Add<ui::Label>("lblVST", "(Requires Administrator access)", 471, 314, 166, 15, true)),
      chbClean(Add<ui::CheckBox>("chbClean", "Clean install", false, 608, 192, 82, 19)) {
  // Looks.
  Shape1.SetPen(kFrameOrange, 1);
  Shape1.SetBrushColor(ui::kWhite);
  for (ui::Shape* shape : {&shpInstall1, &shpInstall2}) {
    shape->SetPen(kInstallOrange, 0);
    shape->SetBrushColor(kInstallOrange);
  }
  for (ui::Shape* shape : {&shpClose1, &shpClose2}) {
    shape->SetPen(kSilver, 0);
    shape->SetBrushColor(kSilver);
  }
  lblInstall.SetFont(MakeFont(19, true, ui::kWhite));
  lblInstall.SetAlign(ui::HAlign::kRight, ui::VAlign::kTop);
  lblClose.SetFont(MakeFont(19, true, ui::kWhite));
  lblTitle.SetFont(MakeFont(27, true, ui::kBlack));
  lblTitle.SetAlign(ui::HAlign::kRight, ui::VAlign::kBottom);
  lblVersion.SetFont(MakeFont(15, true, kGrey));
  lblVersion.SetAlign(ui::HAlign::kRight, ui::VAlign::kTop);
  lblSite.SetFont(MakeFont(ui::Font{}.height, false, kBlue));
  lblSite.SetAlign(ui::HAlign::kRight, ui::VAlign::kTop);
  lblVST.SetFont(MakeFont(ui::Font{}.height, false, kGrey));

  // Initially hidden.
  for (ui::Control* control : Controls{&prbProgress, &lblProgress, &imgOk, &chbVST, &lblVST}) {
    control->SetVisible(false);
  }

  // Tab order of the windowed controls. Install has the focus first, so that
  // Enter on a fresh window installs.
  prbProgress.SetTabOrder(0);
  btnFolder.SetTabOrder(1);
  chbShortCut.SetTabOrder(2);
  chbLaunch.SetTabOrder(3);
  cmbFolder.SetTabOrder(4);
  chbPortable.SetTabOrder(5);
  chbVST.SetTabOrder(6);
  chbClean.SetTabOrder(7);
  // The painted buttons and the link follow, along the bottom edge.
  lblInstall.SetTabOrder(8);
  lblClose.SetTabOrder(9);
  lblSite.SetTabOrder(10);
  SetFirstFocus(&lblInstall);

  // What a screen reader finds: the arrow buttons (each with its shapes),
  // the link, the texts and the check mark.
  lblInstall.SetRole(ui::Role::kButton);
  lblInstall.AddPart(shpInstall1);
  lblInstall.AddPart(shpInstall2);
  lblClose.SetRole(ui::Role::kButton);
  lblClose.AddPart(shpClose1);
  lblClose.AddPart(shpClose2);
  lblSite.SetRole(ui::Role::kLink);
  for (ui::Label* text : {&lblTitle, &lblVersion, &lblFolder, &lblSpace, &lblProgress, &lblVST}) {
    text->SetRole(ui::Role::kText);
  }
  imgOk.SetRole(ui::Role::kGraphic);
  imgOk.SetAccessibleName("Installation complete");

  // Enter installs while an install can start; Esc is the Close button.
  on_accept = [this] {
    if (!FInstalling) lblInstallClick();
  };
  on_cancel = [this] { lblCloseClick(); };

  for (ui::Control* control :
       Controls{&shpInstall1, &shpInstall2, &shpClose1, &shpClose2, &lblInstall, &lblClose,
                &lblSite, &btnFolder, &chbShortCut, &chbLaunch, &chbPortable, &chbVST, &chbClean}) {
    control->SetCursor(ui::Cursor::kHand);
  }

  // Dragging: the background and the pictures and texts that cover it.
  on_mouse_down = [this](ui::MouseButton b, int x, int y) { FormMouseDown(b, x, y); };
  on_mouse_move = [this](int x, int y) { FormMouseMove(x, y); };
  on_mouse_up = [this](ui::MouseButton b, int x, int y) { FormMouseUp(b, x, y); };
  for (ui::Control* control : Controls{&Shape1, &lblTitle, &lblVersion, &Image1}) {
    control->on_mouse_down = on_mouse_down;
    control->on_mouse_move = on_mouse_move;
    control->on_mouse_up = on_mouse_up;
  }

  // The install button: its label and its two shapes.
  lblInstall.on_click = [this] { lblInstallClick(); };
  for (ui::Shape* shape : {&shpInstall1, &shpInstall2}) {
    shape->on_mouse_up = [this, shape](ui::MouseButton b, int x, int y) {
      shpInstall1MouseUp(*shape, b, x, y);
    };
  }
  for (ui::Control* control : Controls{&lblInstall, &shpInstall1, &shpInstall2}) {
    control->on_mouse_enter = [this] { lblInstallMouseEnter(); };
    control->on_mouse_leave = [this] { lblInstallMouseLeave(); };
  }

  // The close button likewise.
  lblClose.on_click = [this] { lblCloseClick(); };
  for (ui::Shape* shape : {&shpClose1, &shpClose2}) {
    shape->on_mouse_up = [this, shape](ui::MouseButton b, int x, int y) {
      shpClose1MouseUp(*shape, b, x, y);
    };
  }
  for (ui::Control* control : Controls{&lblClose, &shpClose1, &shpClose2}) {
    control->on_mouse_enter = [this] { lblCloseMouseEnter(); };
    control->on_mouse_leave = [this] { lblCloseMouseLeave(); };
  }

  lblSite.on_click = [this] { lblSiteClick(); };
  lblSite.on_mouse_enter = [this] { lblSiteMouseEnter(); };
  lblSite.on_mouse_leave = [this] { lblSiteMouseLeave(); };

  btnFolder.on_click = [this] { btnFolderClick(); };
  cmbFolder.on_change = [this] { cmbFolderChange(); };
  chbPortable.on_change = [this] { chbPortableChange(); };
  chbClean.on_change = [this] { chbCleanChange(); };
}

TfrmMain::~TfrmMain() = default;

}  // namespace zipsetup
