// Reading what the setup window shows, pixel by pixel, in client coordinates.
#pragma once

#include <cstdint>

namespace driver {

// The colour at client (x, y) as 0xRRGGBB; fails when it cannot be read.
uint32_t PixelAt(int x, int y);

struct PixelCount {
  int pixels = 0;  // of the colour, in all
  int rows = 0;    // that hold any pixel of the colour
};

// Copies the client rectangle from the screen and counts the pixels of `rgb`.
PixelCount CountPixels(int x, int y, int w, int h, uint32_t rgb);

}  // namespace driver
