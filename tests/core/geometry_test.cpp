// The toolkit's points and rectangles.
#include "ui/geometry.h"

#include <gtest/gtest.h>

namespace zipsetup::ui {
namespace {

TEST(PointInRectTest, EdgesCountAndOrderIsFixed) {
  EXPECT_TRUE(PointInRect({10, 10}, {0, 0, 10, 10}));
  EXPECT_TRUE(PointInRect({0, 0}, {0, 0, 10, 10}));
  EXPECT_FALSE(PointInRect({11, 5}, {0, 0, 10, 10}));
  EXPECT_FALSE(PointInRect({5, -1}, {0, 0, 10, 10}));
  EXPECT_TRUE(PointInRect({10, 10}, {10, 10, 0, 0}));
  EXPECT_TRUE(PointInRect({3, 7}, {10, 10, 0, 0}));
  EXPECT_FALSE(PointInRect({11, 7}, {10, 10, 0, 0}));
}

}  // namespace
}  // namespace zipsetup::ui
