// Steps that read the pixels of the setup window's client area.
#include <string>

#include "tests/e2e/driver/commands.h"
#include "tests/e2e/driver/output.h"
#include "tests/e2e/driver/pixels.h"
#include "tests/e2e/driver/poll.h"
#include "tests/e2e/driver/text.h"

namespace driver::step {

namespace {

std::string PixelLine(int x, int y, uint32_t rgb) {
  return "pixel " + std::to_string(x) + " " + std::to_string(y) + " " + Hex(rgb);
}

// Both count steps take the same arguments and share this, each printing one field of the result.
// A width or height of zero or less ends in a failure.
PixelCount CountIn(const Args& args) {
  return CountPixels(args.Number("X"), args.Number("Y"), args.Number("W"), args.Number("H"),
                     args.Colour("RRGGBB"));
}

}  // namespace

void Pixel(const Args& args) {
  const int x = args.Number("X"), y = args.Number("Y");
  Print(PixelLine(x, y, PixelAt(x, y)));
}

void ExpectPixel(const Args& args) {
  const int x = args.Number("X"), y = args.Number("Y");
  const uint32_t want = args.Colour("RRGGBB");
  // The window may still be painting: poll for the colour.
  uint32_t got = 0;
  // Keeps the last colour read for the report below. A pixel that cannot be read throws out of
  // PixelAt and ends the wait at once.
  const bool matched = Poll(3000, [&] { return (got = PixelAt(x, y)) == want; });
  Print(PixelLine(x, y, got));
  if (!matched) {
    Fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + Hex(got) +
         ", expected " + Hex(want));
  }
}

// Counts a single copy of the screen without waiting for painting. A solid 10 by 4 block gives 40
// here and 4 in CountRows.
void CountPixelsStep(const Args& args) { Print("count " + std::to_string(CountIn(args).pixels)); }

void CountRows(const Args& args) { Print("rows " + std::to_string(CountIn(args).rows)); }

}  // namespace driver::step
