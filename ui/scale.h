// Display scale. A form is designed at 96 dots per inch; on a display of
// another scale every length of the design is multiplied by dpi / 96, so the
// window keeps its proportions and is drawn sharp at its real size instead of
// being stretched by the system.
#pragma once

namespace zipsetup::ui {

inline constexpr int kDesignDpi = 96;

struct Bounds {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Bounds&, const Bounds&) = default;
};

// `length` at `dpi`, rounded half away from zero (as the system's MulDiv
// does, so our sizes agree with the ones the system computes).
int ScaleLength(int length, int dpi);

// Bounds at `dpi`. The edges are scaled, not the size: controls that touch or
// overlap at 96 DPI still do at every scale, whatever the rounding.
Bounds ScaleBounds(const Bounds& design, int dpi);

}  // namespace zipsetup::ui
