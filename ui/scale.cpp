/*
 * Converts design lengths and rectangles to display pixels in integer arithmetic.
 */
#include "ui/scale.h"

#include <cstdint>

namespace zipsetup::ui {

// At 120 DPI, 2 gives (240 + 48) / 96 = 3 and -2 gives -3; the 64-bit product cannot overflow.
int ScaleLength(int length, int dpi) {
  const int64_t product = int64_t{length} * dpi;
  const int64_t half = kDesignDpi / 2;
  return static_cast<int>(product >= 0 ? (product + half) / kDesignDpi
                                       : -((-product + half) / kDesignDpi));
}

// At 144 DPI, left 1 and width 1 give edges 2 and 3, so width 1, where scaling the width itself
// would give 2.
Bounds ScaleBounds(const Bounds& design, int dpi) {
  const int left = ScaleLength(design.left, dpi);
  const int top = ScaleLength(design.top, dpi);
  return Bounds{left, top, ScaleLength(design.left + design.width, dpi) - left,
                ScaleLength(design.top + design.height, dpi) - top};
}

}  // namespace zipsetup::ui
