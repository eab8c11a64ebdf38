// Points and rectangles in a form's or a control's pixels, and the hit test
// of the painted controls.
#pragma once

#include <cstdint>

namespace zipsetup::ui {

struct Point {
  int32_t x = 0;
  int32_t y = 0;
};
struct Rect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// True when the point lies in the rectangle, all four edges included; the
// rectangle is put in order first.
bool PointInRect(Point point, Rect rect);

}  // namespace zipsetup::ui
