// The window's two pictures: sizes, transparency outside the drawing, smooth
// edges, the colours of the emblem's rings and mark, and the same drawing,
// as sharp, at the sizes of other display scales.
#include "app/artwork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace zipsetup {
namespace {

uint32_t At(const ui::Image& image, int x, int y) {
  return image.pixels[static_cast<size_t>(y) * image.width + x];
}
uint32_t Alpha(uint32_t pixel) { return pixel >> 24; }
uint32_t Rgb(uint32_t pixel) { return pixel & 0xFFFFFF; }

TEST(ArtworkTest, TheEmblemIsARoundOrangeDiscWithSmoothEdges) {
  const auto emblem = PublisherEmblem();
  ASSERT_EQ(emblem->width, 550);
  ASSERT_EQ(emblem->height, 550);
  ASSERT_EQ(emblem->pixels.size(), 550u * 550u);
  EXPECT_EQ(emblem, PublisherEmblem()) << "made once and shared";
  // Corners and everything beyond the rim are clear; the rim ring is opaque.
  for (auto [x, y] : {std::pair{0, 0}, {549, 0}, {0, 549}, {549, 549}, {80, 80}}) {
    EXPECT_EQ(Alpha(At(*emblem, x, y)), 0u) << x << "," << y;
  }
  struct Ring {
    int distance;  // from the centre, along the row through it
    uint32_t rgb;
  };
  for (const Ring& ring :
       {Ring{260, 0xFF8040}, Ring{239, 0xFFFFFF}, Ring{190, 0xFF5300}, Ring{144, 0xFFFFFF}}) {
    for (int side : {-1, 1}) {
      const uint32_t pixel = At(*emblem, 275 + side * ring.distance, 275);
      EXPECT_EQ(Alpha(pixel), 255u) << ring.distance;
      EXPECT_EQ(Rgb(pixel), ring.rgb) << ring.distance << " " << side;
    }
  }
  // The mark lies in the right half, the half the window shows.
  int white_right = 0, white_left = 0;
  for (int y = 200; y < 350; ++y) {
    for (int dx = 1; dx < 130; ++dx) {
      white_right += At(*emblem, 275 + dx, y) == 0xFFFFFFFFu;
      white_left += At(*emblem, 275 - dx, y) == 0xFFFFFFFFu;
    }
  }
  EXPECT_GT(white_right, 3000);
  EXPECT_LT(white_left, white_right / 10);
  // The edge is anti-aliased: partial alpha around the rim, in every direction.
  int partial = 0;
  for (int i = 0; i < 360; i += 5) {
    const double a = i * 3.14159265358979 / 180;
    const int x = static_cast<int>(275 + 274 * std::cos(a));
    const int y = static_cast<int>(275 + 274 * std::sin(a));
    const uint32_t alpha = Alpha(At(*emblem, std::clamp(x, 0, 549), std::clamp(y, 0, 549)));
    partial += alpha > 0 && alpha < 255;
  }
  EXPECT_GT(partial, 36);
}

TEST(ArtworkTest, TheCheckMarkIsGreenOnClear) {
  const auto mark = CheckMarkImage();
  ASSERT_EQ(mark->width, 64);
  ASSERT_EQ(mark->height, 64);
  ASSERT_EQ(mark->pixels.size(), 64u * 64u);
  for (auto [x, y] : {std::pair{0, 0}, {63, 0}, {0, 63}, {63, 63}, {45, 50}}) {
    EXPECT_EQ(Alpha(At(*mark, x, y)), 0u) << x << "," << y;
  }
  int opaque = 0, partial = 0;
  for (uint32_t pixel : mark->pixels) {
    if (Alpha(pixel) == 255) {
      ++opaque;
      const uint32_t r = pixel >> 16 & 0xFF, g = pixel >> 8 & 0xFF, b = pixel & 0xFF;
      EXPECT_GT(g, r + 60);
      EXPECT_GT(g, b + 60);
    } else if (Alpha(pixel) > 0) {
      ++partial;
    }
  }
  EXPECT_GT(opaque, 300);
  EXPECT_GT(partial, 50) << "a smooth edge";
  EXPECT_EQ(Alpha(At(*mark, 26, 46)), 255u) << "the bottom of the tick";
}

// Pixels with partial alpha per pixel of the rim's length: how wide the
// smooth edge is. Drawing at the size keeps it about one pixel wide;
// stretching a smaller picture would smear it over more.
double EdgeWidth(const ui::Image& image) {
  const auto partial = std::count_if(image.pixels.begin(), image.pixels.end(),
                                     [](uint32_t p) { return Alpha(p) > 0 && Alpha(p) < 255; });
  const double rim = 2 * 3.14159265358979 * (274.0 / 550.0) * image.width;
  return static_cast<double>(partial) / rim;
}

int Opaque(const ui::Image& image) {
  return static_cast<int>(std::count_if(image.pixels.begin(), image.pixels.end(),
                                        [](uint32_t p) { return Alpha(p) == 255; }));
}

TEST(ArtworkTest, OtherScalesGetTheSameDrawingAtTheirSize) {
  const auto design = PublisherEmblem();
  const auto mark = CheckMarkImage();
  for (int size : {688, 825, 1100}) {
    SCOPED_TRACE(size);
    const auto emblem = PublisherEmblem(size);
    ASSERT_EQ(emblem->width, size);
    ASSERT_EQ(emblem->height, size);
    ASSERT_EQ(emblem->pixels.size(), static_cast<size_t>(size) * size);
    EXPECT_EQ(emblem, PublisherEmblem(size)) << "drawn once while in use";
    EXPECT_NEAR(EdgeWidth(*emblem), EdgeWidth(*design), 0.2);
    EXPECT_LT(EdgeWidth(*emblem), 1.5);
    // The rings at the same share of the radius, in the same colours.
    const double k = size / 550.0;
    for (const auto& [distance, rgb] :
         {std::pair{260, 0xFF8040u}, {239, 0xFFFFFFu}, {190, 0xFF5300u}, {144, 0xFFFFFFu}}) {
      const int x = static_cast<int>(std::lround((275 + distance) * k));
      EXPECT_EQ(At(*emblem, x, size / 2), 0xFF000000u | rgb) << distance;
    }
    // As much is covered as in the design, scaled by the area.
    const double area = k * k;
    EXPECT_NEAR(Opaque(*emblem), Opaque(*design) * area, Opaque(*design) * area * 0.01);
  }
  const auto big_mark = CheckMarkImage(96);
  ASSERT_EQ(big_mark->width, 96);
  EXPECT_NEAR(Opaque(*big_mark), Opaque(*mark) * 2.25, Opaque(*mark) * 2.25 * 0.05);
}

}  // namespace
}  // namespace zipsetup
