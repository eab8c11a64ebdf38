// Dragging the frameless window, hover styles and the shape buttons.
#include "core/frm_main_fixture.h"

namespace zipsetup::testing {
namespace {

using ui::MessageResult;
using ui::MouseButton;

using MouseTest = SetupWindowTest;

TEST_F(MouseTest, DragMovesTheWindowByThePointersTravel) {
  TfrmMain window(toolkit, services, start, false);
  window.SetBounds(100, 200, 722, 512);
  for (ui::Control* handle : std::initializer_list<ui::Control*>{
           &window.Shape1, &window.lblTitle, &window.lblVersion, &window.Image1}) {
    SCOPED_TRACE(handle->name());
    window.SetBounds(100, 200, 722, 512);
    handle->on_mouse_down(MouseButton::kRight, 10, 20);
    EXPECT_TRUE(window.dragging());
    handle->on_mouse_move(13, 25);
    EXPECT_EQ(window.left(), 103);
    EXPECT_EQ(window.top(), 205);
    // The window moved under the pointer, so it is back at the pressed point.
    handle->on_mouse_move(10, 20);
    EXPECT_EQ(window.left(), 103);
    handle->on_mouse_move(4, 10);
    EXPECT_EQ(window.left(), 97);
    EXPECT_EQ(window.top(), 195);
    EXPECT_EQ(window.client_width(), 722);
    EXPECT_EQ(window.client_height(), 512);
    handle->on_mouse_up(MouseButton::kLeft, 4, 10);
    EXPECT_FALSE(window.dragging());
    handle->on_mouse_move(50, 50);
    EXPECT_EQ(window.left(), 97) << "no drag after the release";
  }
  // The window's own background drags as well.
  window.on_mouse_down(MouseButton::kMiddle, -5, 0);
  window.on_mouse_move(0, 0);
  EXPECT_EQ(window.left(), 102);
}

TEST_F(MouseTest, ControlsThatDoNotDrag) {
  TfrmMain window(toolkit, services, start, false);
  for (const ui::Control* control : std::initializer_list<const ui::Control*>{
           &window.btnFolder, &window.cmbFolder, &window.chbShortCut, &window.chbClean,
           &window.lblFolder, &window.lblInstall}) {
    EXPECT_FALSE(control->on_mouse_down) << control->name();
  }
}

TEST_F(MouseTest, HoverStyles) {
  TfrmMain window(toolkit, services, start, false);
  for (ui::Control* part : std::initializer_list<ui::Control*>{
           &window.lblInstall, &window.shpInstall1, &window.shpInstall2}) {
    part->on_mouse_enter();
    EXPECT_TRUE(window.lblInstall.font().bold && window.lblInstall.font().underline);
    part->on_mouse_leave();
    EXPECT_TRUE(window.lblInstall.font().bold);
    EXPECT_FALSE(window.lblInstall.font().underline);
  }
  for (ui::Control* part : std::initializer_list<ui::Control*>{&window.lblClose, &window.shpClose1,
                                                               &window.shpClose2}) {
    part->on_mouse_enter();
    EXPECT_TRUE(window.lblClose.font().bold && window.lblClose.font().underline);
    part->on_mouse_leave();
    EXPECT_TRUE(window.lblClose.font().bold);
    EXPECT_FALSE(window.lblClose.font().underline);
  }
  window.lblSite.on_mouse_enter();
  EXPECT_TRUE(window.lblSite.font().underline);
  window.lblSite.on_mouse_leave();
  EXPECT_FALSE(window.lblSite.font().underline);
  EXPECT_FALSE(window.lblSite.font().bold);
}

TEST_F(MouseTest, InstallHoverIsIgnoredWhileInstalling) {
  TfrmMain& window = Ready();
  window.chbLaunch.SetChecked(false);
  bool checked = false;
  toolkit.on_process_messages = [&] {
    if (checked || !window.installing()) return;
    checked = true;
    window.shpInstall1.on_mouse_enter();
    EXPECT_EQ(window.lblInstall.text(), "Installing . . .");
    EXPECT_FALSE(window.lblInstall.font().bold);
    EXPECT_FALSE(window.lblInstall.font().underline);
    window.lblInstall.on_mouse_leave();
    EXPECT_FALSE(window.lblInstall.font().bold);
    window.lblClose.on_mouse_enter();
    EXPECT_TRUE(window.lblClose.font().underline) << "Close still reacts";
  };
  window.lblInstallClick();
  EXPECT_TRUE(checked);
  window.lblInstall.on_mouse_enter();
  EXPECT_FALSE(window.lblInstall.font().underline) << "and after the run";
}

TEST_F(MouseTest, CloseShapesHitTestIncludesEdgesAndCorners) {
  struct Case {
    const char* shape;
    int x, y;
    bool hit;
  } cases[] = {
      {"shpClose1", 0, 0, true},    // a corner outside the drawn triangle
      {"shpClose1", 40, 57, true},  // right and bottom edges count
      {"shpClose1", 0, 57, true},    {"shpClose1", 40, 0, true},   {"shpClose1", 41, 10, false},
      {"shpClose1", 10, 58, false},  {"shpClose1", -1, 10, false}, {"shpClose2", 104, 57, true},
      {"shpClose2", 103, -1, false}, {"shpClose2", 105, 0, false},
  };
  TfrmMain& window = Ready();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shape) + " " + std::to_string(c.x) + "," + std::to_string(c.y));
    ui::Shape& shape = std::string(c.shape) == "shpClose1" ? window.shpClose1 : window.shpClose2;
    toolkit.messages.clear();
    if (c.hit) toolkit.Answer({MessageResult::kNo});
    shape.on_mouse_up(MouseButton::kRight, c.x, c.y);
    EXPECT_EQ(toolkit.messages.size(), c.hit ? 1u : 0u) << "the close question";
  }
  EXPECT_FALSE(window.closed());
}

TEST_F(MouseTest, InstallShapesHitTest) {
  {
    TfrmMain& window = Ready();
    window.shpInstall2.on_mouse_up(MouseButton::kLeft, 497, 30);  // released beside the bar
    window.shpInstall1.on_mouse_up(MouseButton::kLeft, 20, 58);
    EXPECT_FALSE(window.installing());
    Destroy();
  }
  struct Case {
    const char* shape;
    int x, y;
  } hits[] = {{"shpInstall2", 496, 57}, {"shpInstall1", 40, 0}, {"shpInstall1", 39, 56}};
  for (const Case& c : hits) {
    SCOPED_TRACE(c.shape);
    TfrmMain& window = Ready();
    window.chbLaunch.SetChecked(false);
    ui::Shape& shape =
        std::string(c.shape) == "shpInstall1" ? window.shpInstall1 : window.shpInstall2;
    shape.on_mouse_up(MouseButton::kRight, c.x, c.y);
    EXPECT_TRUE(window.installed());
    Destroy();
  }
}

TEST_F(MouseTest, PublisherLinkOpensTheAddress) {
  TfrmMain window(toolkit, services, start, false);
  window.lblSite.on_click();
  EXPECT_EQ(toolkit.opened, std::vector<std::string>{settings::kPublisherUrl});
}

// The link names the package's publisher and opens their address; without
// a web address to open it is a plain label, and without a name it is gone.
TEST_F(MouseTest, PublisherLinkFollowsThePackage) {
  const std::string kit = std::string("by ") + settings::kPublisher + "\u00ae";
  struct Case {
    const char* name;
    const char* lines;  // added to the standard manifest
    std::string text;
    std::string opens;  // empty: nothing, and the label is no link
    bool visible = true;
  } cases[] = {
      {"no publisher lines: the kit's", "", kit, settings::kPublisherUrl},
      {"a name and an address", "Publisher=Example Audio\r\nPublisherURL=https://audio.example/",
       "by Example Audio", "https://audio.example/"},
      {"a name alone never links to the kit", "Publisher=Example Audio", "by Example Audio", ""},
      {"an address that is no web page",
       "Publisher=Example Audio\r\nPublisherURL=file:///C:/Windows/notepad.exe", "by Example Audio",
       ""},
      {"an empty name", "Publisher=\r\nPublisherURL=https://audio.example/", "",
       "https://audio.example/", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    toolkit.opened.clear();
    TfrmMain& window = CreateWith(std::string(kManifest) + c.lines);
    ASSERT_TRUE(window.package_loaded());
    const bool link = !c.opens.empty();
    EXPECT_EQ(window.lblSite.text(), c.text);
    EXPECT_EQ(window.lblSite.visible(), c.visible);
    EXPECT_EQ(window.lblSite.role(), link ? ui::Role::kLink : ui::Role::kText);
    EXPECT_EQ(window.lblSite.actionable(), link);
    EXPECT_EQ(window.lblSite.cursor(), link ? ui::Cursor::kHand : ui::Cursor::kDefault);
    window.lblSite.on_mouse_enter();
    EXPECT_EQ(window.lblSite.font().underline, link);
    window.lblSite.on_click();
    EXPECT_EQ(toolkit.opened,
              link ? std::vector<std::string>{c.opens} : std::vector<std::string>{});
    Destroy();
  }
}

}  // namespace
}  // namespace zipsetup::testing
