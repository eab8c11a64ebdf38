#include "ui/geometry.h"

#include <utility>

namespace zipsetup::ui {

bool PointInRect(Point point, Rect rect) {
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y &&
         point.y <= rect.bottom;
}

}  // namespace zipsetup::ui
