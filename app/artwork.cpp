// The two pictures are computed once per size, with smooth edges, and shared
// by whoever shows them.
#include "app/artwork.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "system/thread.h"

namespace zipsetup {
namespace {

// The emblem (0) and the check mark (1).
constexpr int kPictureKinds = 2;

struct Rgba {
  double r = 0, g = 0, b = 0, a = 0;  // premultiplied while accumulating
};

struct Paint {
  uint32_t rgb;  // 0xRRGGBB
  // True when the point, in the drawing's design coordinates, lies inside
  // this layer.
  std::function<bool(double x, double y)> inside;
};

// The index of the topmost layer at (x, y); -1 for none.
int TopLayer(const std::vector<Paint>& layers, double x, double y) {
  int top = -1;
  for (size_t i = 0; i < layers.size(); ++i) {
    if (layers[i].inside(x, y)) top = static_cast<int>(i);
  }
  return top;
}

// Paints the layers, designed on a design_size square, bottom first into a
// size x size picture, with straight alpha as ui::Image wants. A pixel whose
// four corners lie in the same layer is taken as that layer's colour (no part
// of these drawings is thinner than a pixel); the others, the edges, average
// 4 x 4 samples.
std::shared_ptr<const ui::Image> Render(int size, int design_size,
                                        const std::vector<Paint>& layers) {
  constexpr int kSamples = 4;
  // Pixel coordinates into design coordinates: exactly 1 at the design size,
  // so that picture is the same at every build.
  const double unit = static_cast<double>(design_size) / size;
  const auto top_layer = [&](double x, double y) { return TopLayer(layers, x * unit, y * unit); };
  const auto colour_of = [&](int layer) {
    return layer < 0 ? 0u : 0xFF000000u | layers[static_cast<size_t>(layer)].rgb;
  };
  // Not make_shared: built without run-time type information, it needs the
  // library's shared-pointer support code (about 3 KB of Setup.exe).
  std::shared_ptr<ui::Image> image(new ui::Image());
  image->width = size;
  image->height = size;
  image->pixels.resize(static_cast<size_t>(size) * size);
  std::vector<int> upper(static_cast<size_t>(size) + 1), lower(upper.size());
  for (int x = 0; x <= size; ++x) upper[static_cast<size_t>(x)] = top_layer(x, 0);
  for (int py = 0; py < size; ++py) {
    for (int x = 0; x <= size; ++x) lower[static_cast<size_t>(x)] = top_layer(x, py + 1);
    for (int px = 0; px < size; ++px) {
      const int corner = upper[static_cast<size_t>(px)];
      uint32_t& pixel = image->pixels[static_cast<size_t>(py) * size + px];
      if (corner == upper[static_cast<size_t>(px) + 1] &&
          corner == lower[static_cast<size_t>(px)] &&
          corner == lower[static_cast<size_t>(px) + 1]) {
        pixel = colour_of(corner);
        continue;
      }
      Rgba sum;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const int top = top_layer(px + (sx + 0.5) / kSamples, py + (sy + 0.5) / kSamples);
          if (top < 0) continue;
          const uint32_t rgb = layers[static_cast<size_t>(top)].rgb;
          sum.r += (rgb >> 16) & 0xFF;
          sum.g += (rgb >> 8) & 0xFF;
          sum.b += rgb & 0xFF;
          sum.a += 1;
        }
      }
      pixel = 0;
      if (sum.a > 0) {
        const auto channel = [&](double total) {
          return static_cast<uint32_t>(std::lround(total / sum.a));
        };
        const auto alpha =
            static_cast<uint32_t>(std::lround(255.0 * sum.a / (kSamples * kSamples)));
        pixel = alpha << 24 | channel(sum.r) << 16 | channel(sum.g) << 8 | channel(sum.b);
      }
    }
    upper.swap(lower);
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

// The picture `draw` makes at `size`, drawn once and shared while in use. The
// design size is kept for good; other sizes (a display scale) go when the
// last window showing them does.
std::shared_ptr<const ui::Image> Cached(
    int which, int size, int design_size,
    const std::function<std::shared_ptr<const ui::Image>()>& draw) {
  // A handful of entries at most (two pictures, a scale or two each): a
  // vector searched in order, where maps cost the program their tree code.
  struct Drawn {
    int which;
    int size;
    std::weak_ptr<const ui::Image> image;
  };
  static Mutex mutex;
  static std::vector<Drawn> drawn;
  static std::shared_ptr<const ui::Image> kept[kPictureKinds];
  const MutexLock lock(mutex);
  auto slot = std::find_if(drawn.begin(), drawn.end(),
                           [&](const Drawn& d) { return d.which == which && d.size == size; });
  if (slot == drawn.end()) slot = drawn.insert(drawn.end(), Drawn{which, size, {}});
  std::shared_ptr<const ui::Image> image = slot->image.lock();
  if (!image) {
    image = draw();
    slot->image = image;
    if (size == design_size) kept[which] = image;
  }
  return image;
}

}  // namespace

std::shared_ptr<const ui::Image> PublisherEmblem(int size) {
  return Cached(0, size, kEmblemSize, [size] {
    constexpr double c = kEmblemSize / 2.0;  // centre
    constexpr uint32_t kLight = 0xFF8040, kDeep = 0xFF5300, kWhite = 0xFFFFFF;
    return Render(size, kEmblemSize,
                  {
                      {kLight, Disc(c, c, 274)},
                      {kWhite, Disc(c, c, 246)},
                      {kDeep, Disc(c, c, 232)},
                      {kWhite, Disc(c, c, 150)},
                      {kLight, Disc(c, c, 138)},
                      // The mark: a broad arrow pointing down into an open tray, the
                      // installer's own gesture. The window shows only the emblem's right
                      // half, so the mark sits there, inside the inner disc.
                      {kWhite,
                       [=](double x, double y) {
                         constexpr double m = c + 68;  // the mark's axis
                         const bool shaft = std::abs(x - m) <= 15 && y >= c - 72 && y <= c + 2;
                         const bool head =
                             y >= c - 6 && y <= c + 40 && std::abs(x - m) <= (c + 40 - y) * 0.95;
                         return shaft || head;
                       }},
                      {kWhite,
                       [=](double x, double y) {
                         constexpr double m = c + 68;
                         return NearSegment(x, y, m - 44, c + 28, m - 44, c + 56, 7) ||
                                NearSegment(x, y, m + 44, c + 28, m + 44, c + 56, 7) ||
                                NearSegment(x, y, m - 44, c + 56, m + 44, c + 56, 7);
                       }},
                  });
  });
}

std::shared_ptr<const ui::Image> CheckMarkImage(int size) {
  return Cached(1, size, kCheckMarkSize, [size] {
    return Render(size, kCheckMarkSize,
                  {
                      {0x1E9E3C,
                       [](double x, double y) {
                         return NearSegment(x, y, 13, 34, 26, 47, 5.5) ||
                                NearSegment(x, y, 26, 47, 51, 17, 5.5);
                       }},
                  });
  });
}

}  // namespace zipsetup
