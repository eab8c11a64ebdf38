// The window at other display scales: the layout table scaled with its
// rounding, what must hold at every scale, and the mouse at a scale.
#include "app/artwork.h"
#include "core/frm_main_fixture.h"

namespace zipsetup::testing {
namespace {

using ui::Bounds;
using ui::MessageResult;
using ui::MouseButton;

Bounds BoundsOf(const ui::Control& c) { return Bounds{c.left(), c.top(), c.width(), c.height()}; }

TEST(ScaleLengthTest, RoundsHalfAwayFromZero) {
  struct Case {
    int length, dpi, want;
  } cases[] = {
      {722, 96, 722},    {722, 144, 1083}, {512, 144, 768}, {722, 120, 903},  // 902.5
      {41, 144, 62},                                                          // 61.5
      {-19, 144, -29},                                                        // -28.5
      {-274, 120, -343},                                                      // -342.5
      {-19, 168, -33},                                                        // -33.25
      {13, 120, 16},                                                          // 16.25
      {15, 120, 19},                                                          // 18.75
      {1, 110, 1},       {0, 240, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ui::ScaleLength(c.length, c.dpi), c.want) << c.length << " at " << c.dpi;
  }
  // Edges, not sizes: 41..537 at 144 DPI is 62..806, one pixel wider than 496 * 1.5.
  EXPECT_EQ(ui::ScaleBounds(Bounds{41, 432, 496, 57}, 144), (Bounds{62, 648, 744, 86}));
}

using ScaleTest = SetupWindowTest;

TEST_F(ScaleTest, TheLayoutTableAtCommonScales) {
  struct Row {
    int dpi;
    const char* name;
    Bounds want;
  } rows[] = {
      // 125 %: quarters round to the nearer pixel, halves away from zero.
      {120, "shpInstall2", {51, 540, 620, 71}},
      {120, "shpInstall1", {670, 540, 50, 71}},
      {120, "shpClose2", {785, 540, 130, 71}},
      {120, "lblInstall", {320, 558, 326, 31}},
      {120, "cmbFolder", {360, 183, 416, 28}},
      {120, "btnFolder", {780, 181, 80, 32}},
      {120, "Image1", {-343, -24, 688, 688}},
      {120, "imgOk", {659, 543, 80, 80}},
      // 150 %.
      {144, "shpInstall2", {62, 648, 744, 86}},
      {144, "shpInstall1", {804, 648, 60, 86}},
      {144, "shpClose2", {942, 648, 156, 86}},
      {144, "lblInstall", {384, 669, 392, 38}},
      {144, "cmbFolder", {432, 219, 500, 35}},
      {144, "btnFolder", {936, 218, 96, 37}},
      {144, "Image1", {-411, -29, 825, 825}},
      {144, "imgOk", {791, 651, 96, 96}},
      // 175 %.
      {168, "shpInstall2", {72, 756, 868, 100}},
      {168, "lblInstall", {448, 781, 457, 43}},
      {168, "cmbFolder", {504, 256, 583, 40}},
      {168, "btnFolder", {1092, 254, 112, 44}},
      {168, "Image1", {-480, -33, 963, 963}},
      {168, "imgOk", {922, 760, 112, 112}},
      // 200 %: everything doubles.
      {192, "shpInstall2", {82, 864, 992, 114}},
      {192, "lblInstall", {512, 892, 522, 50}},
      {192, "Image1", {-548, -38, 1100, 1100}},
  };
  struct Client {
    int dpi, width, height;
  } clients[] = {{120, 903, 640}, {144, 1083, 768}, {168, 1264, 896}, {192, 1444, 1024}};

  TfrmMain window(toolkit, services, start, false);
  for (const Client& c : clients) {
    window.ApplyScale(c.dpi);
    EXPECT_EQ(window.dpi(), c.dpi);
    EXPECT_EQ(window.client_width(), c.width) << c.dpi;
    EXPECT_EQ(window.client_height(), c.height) << c.dpi;
    EXPECT_EQ(BoundsOf(window.Shape1), (Bounds{0, 0, c.width, c.height})) << "the frame";
    for (const Row& row : rows) {
      if (row.dpi != c.dpi) continue;
      const auto& controls = window.controls();
      const auto found = std::find_if(controls.begin(), controls.end(), [&](const auto& control) {
        return control->name() == row.name;
      });
      ASSERT_NE(found, controls.end()) << row.name;
      const Bounds got = BoundsOf(**found);
      EXPECT_EQ(got, row.want) << row.name << " at " << row.dpi << ": " << got.left << ","
                               << got.top << " " << got.width << "x" << got.height;
    }
  }
}

TEST_F(ScaleTest, TheLayoutKeepsItsShapeAtEveryScale) {
  TfrmMain window(toolkit, services, start, false);
  // The common scales, and odd ones where the rounding goes both ways.
  for (int dpi :
       {97, 101, 107, 110, 115, 120, 125, 131, 144, 150, 163, 168, 175, 192, 211, 240, 288}) {
    SCOPED_TRACE("dpi " + std::to_string(dpi));
    window.ApplyScale(dpi);
    const auto right = [](const ui::Control& c) { return c.left() + c.width(); };
    // The install bar meets its arrowhead without a gap; the close arrowhead
    // overlaps its bar; the close bar is cut at the right edge.
    EXPECT_GE(right(window.shpInstall2), window.shpInstall1.left());
    EXPECT_GT(right(window.shpClose1), window.shpClose2.left());
    EXPECT_GT(right(window.shpClose2), window.client_width());
    // The arrowheads are as tall as their bars and level with them.
    EXPECT_EQ(window.shpInstall1.height(), window.shpInstall2.height());
    EXPECT_EQ(window.shpClose1.top(), window.shpInstall2.top());
    // The emblem's centre stays on the left edge at mid-height, and both
    // pictures are drawn at the size they cover.
    const int centre_x = window.Image1.left() + window.Image1.width() / 2;
    const int centre_y = window.Image1.top() + window.Image1.height() / 2;
    EXPECT_NEAR(centre_x, ui::ScaleLength(1, dpi), 1);
    EXPECT_NEAR(centre_y, window.client_height() / 2, 1);
    for (const ui::Picture* picture : {&window.Image1, &window.imgOk}) {
      ASSERT_NE(picture->image(), nullptr);
      EXPECT_EQ(picture->image()->width, picture->width()) << picture->name();
      EXPECT_EQ(picture->image()->height, picture->height()) << picture->name();
      EXPECT_EQ(picture->width(), ui::ScaleLength(picture->design_bounds().width, dpi));
    }
  }
  // Back at 96 DPI every control is where the design has it: no drift.
  window.ApplyScale(96);
  for (const auto& control : window.controls()) {
    EXPECT_EQ(BoundsOf(*control), control->design_bounds()) << control->name();
  }
  EXPECT_EQ(window.Image1.image(), PublisherEmblem().get()) << "the 96 DPI picture";
}

TEST_F(ScaleTest, HitTestsAndDragFollowTheScale) {
  TfrmMain& window = Ready();
  window.ApplyScale(144);
  // The close arrowhead is 60 x 86 now: its far corner still closes, a pixel
  // past it does not.
  toolkit.Answer({MessageResult::kNo});
  window.shpClose1.on_mouse_up(MouseButton::kLeft, 60, 86);
  EXPECT_EQ(toolkit.messages.size(), 1u);
  window.shpClose1.on_mouse_up(MouseButton::kLeft, 61, 10);
  window.shpInstall2.on_mouse_up(MouseButton::kLeft, 745, 30);
  EXPECT_EQ(toolkit.messages.size(), 1u);
  EXPECT_FALSE(window.installing());

  // The pointer keeps its place on the title while dragging, in real pixels.
  window.SetBounds(100, 200, window.client_width(), window.client_height());
  window.lblTitle.on_mouse_down(MouseButton::kLeft, 30, 45);
  window.lblTitle.on_mouse_move(45, 65);
  window.lblTitle.on_mouse_up(MouseButton::kLeft, 45, 65);
  EXPECT_EQ(window.left(), 115);
  EXPECT_EQ(window.top(), 220);
  EXPECT_EQ(window.client_width(), 1083);

  // A release on the scaled install bar's far corner installs.
  window.chbLaunch.SetChecked(false);
  window.shpInstall2.on_mouse_up(MouseButton::kRight, 744, 86);
  EXPECT_TRUE(window.installed());
}

}  // namespace
}  // namespace zipsetup::testing
