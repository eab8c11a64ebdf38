// The two pictures are computed once, supersampled 4 x 4 per pixel so every
// edge is smooth, and shared by whoever shows them.
#include "app/artwork.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace zipsetup {
namespace {

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // premultiplied while accumulating
};

struct Paint {
  uint32_t rgb;  // 0xRRGGBB
  // True when the point lies inside this layer.
  std::function<bool(double x, double y)> inside;
};

// Paints the layers bottom first and averages 16 samples per pixel; the
// result has straight alpha, as ui::Image wants.
std::shared_ptr<const ui::Image> Render(int size, const std::vector<Paint>& layers) {
  constexpr int kSamples = 4;
  auto image = std::make_shared<ui::Image>();
  image->width = size;
  image->height = size;
  image->pixels.resize(static_cast<size_t>(size) * size);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      Rgba sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const double x = px + (sx + 0.5) / kSamples;
          const double y = py + (sy + 0.5) / kSamples;
          const Paint* top = nullptr;
          for (const auto& layer : layers) {
            if (layer.inside(x, y)) top = &layer;
          }
          if (!top) continue;
          sum.r += (top->rgb >> 16) & 0xFF;
          sum.g += (top->rgb >> 8) & 0xFF;
          sum.b += top->rgb & 0xFF;
          sum.a += 1;
        }
      }
      uint32_t pixel = 0;
      if (sum.a > 0) {
        const auto channel = [&](double total) {
          return static_cast<uint32_t>(std::lround(total / sum.a));
        };
        const auto alpha =
            static_cast<uint32_t>(std::lround(255.0 * sum.a / (kSamples * kSamples)));
        pixel = alpha << 24 | channel(sum.r) << 16 | channel(sum.g) << 8 | channel(sum.b);
      }
      image->pixels[static_cast<size_t>(py) * size + px] = pixel;
    }
  }
  return image;
}

std::function<bool(double, double)> Disc(double cx, double cy, double radius) {
  return [=](double x, double y) {
    return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius;
  };
}

// True when (x, y) lies within `half_width` of the segment a-b.
bool NearSegment(double x, double y, double ax, double ay, double bx, double by,
                 double half_width) {
  const double dx = bx - ax, dy = by - ay;
  const double t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  const double ex = ax + t * dx - x, ey = ay + t * dy - y;
  return ex * ex + ey * ey <= half_width * half_width;
}

}  // namespace

std::shared_ptr<const ui::Image> PublisherEmblem() {
  static const std::shared_ptr<const ui::Image> emblem = [] {
    constexpr double c = 275.0;  // centre
    constexpr uint32_t kLight = 0xFF8040, kDeep = 0xFF5300, kWhite = 0xFFFFFF;
    return Render(550, {
                           {kLight, Disc(c, c, 274)},
                           {kWhite, Disc(c, c, 246)},
                           {kDeep, Disc(c, c, 232)},
                           {kWhite, Disc(c, c, 150)},
                           {kLight, Disc(c, c, 138)},
                           // The mark: a broad arrow pointing down into an open tray, the
                           // installer's own gesture. Only its right half shows in the window.
                           {kWhite,
                            [=](double x, double y) {
                              const bool shaft =
                                  std::abs(x - c) <= 22 && y >= c - 95 && y <= c + 10;
                              const bool head = y >= c - 2 && y <= c + 62 &&
                                                std::abs(x - c) <= (c + 62 - y) * 1.1;
                              return shaft || head;
                            }},
                           {kWhite,
                            [=](double x, double y) {
                              return NearSegment(x, y, c - 100, c + 45, c - 100, c + 95, 11) ||
                                     NearSegment(x, y, c + 100, c + 45, c + 100, c + 95, 11) ||
                                     NearSegment(x, y, c - 100, c + 95, c + 100, c + 95, 11);
                            }},
                       });
  }();
  return emblem;
}

std::shared_ptr<const ui::Image> CheckMarkImage() {
  static const std::shared_ptr<const ui::Image> mark = [] {
    return Render(64, {
                          {0x1E9E3C,
                           [](double x, double y) {
                             return NearSegment(x, y, 13, 34, 26, 47, 5.5) ||
                                    NearSegment(x, y, 26, 47, 51, 17, 5.5);
                           }},
                      });
  }();
  return mark;
}

}  // namespace zipsetup
