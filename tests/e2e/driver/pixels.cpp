/*
 * Reads colours off the setup window through GDI, as one pixel or as a count over a rectangle.
 * PixelAt tries the window's own DC first and then the screen, while CountPixels copies from the
 * screen alone, so anything lying over the window is counted too. Both end in Fail when no live
 * window has been chosen.
 */
#include "tests/e2e/driver/pixels.h"

#include <windows.h>

#include <string>

#include "system/win32/unique_handle.h"
#include "tests/e2e/driver/output.h"
#include "tests/e2e/driver/setup_window.h"

namespace driver {

using zipsetup::win32::SelectionScope;
using zipsetup::win32::UniqueDc;
using zipsetup::win32::UniqueGdiObject;
using zipsetup::win32::WindowDc;

namespace {

COLORREF ReadPixel(HWND window, int x, int y) {
  const WindowDc dc(window);
  return dc ? GetPixel(dc.get(), x, y) : CLR_INVALID;
}

}  // namespace

uint32_t PixelAt(int x, int y) {
  COLORREF colour = ReadPixel(Window(), x, y);
  if (colour == CLR_INVALID) {  // another process's window DC may not be readable
    const POINT at = ScreenPoint(x, y);
    colour = ReadPixel(nullptr, at.x, at.y);
  }
  if (colour == CLR_INVALID) {
    Fail("cannot read the pixel at " + std::to_string(x) + "," + std::to_string(y));
  }
  // A COLORREF keeps red in its low byte, so the ends are swapped: 0x00332211 becomes 0x112233.
  return uint32_t{GetRValue(colour)} << 16 | uint32_t{GetGValue(colour)} << 8 | GetBValue(colour);
}

PixelCount CountPixels(int x, int y, int w, int h, uint32_t rgb) {
  if (w <= 0 || h <= 0) Fail("an empty rectangle");
  const POINT at = ScreenPoint(x, y);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  const WindowDc screen(nullptr);
  const UniqueDc memory(CreateCompatibleDC(screen.get()));
  void* bits = nullptr;
  const UniqueGdiObject bitmap(
      CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!memory || !bitmap || !bits) Fail("cannot make a bitmap to copy the screen into");
  const SelectionScope selected(memory.get(), bitmap.get());
  BitBlt(memory.get(), 0, 0, w, h, screen.get(), at.x, at.y, SRCCOPY);
  // GDI may batch the copy, so it has to be finished before the bits are read directly.
  GdiFlush();
  PixelCount count;
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int row = 0; row < h; ++row) {
    int in_row = 0;
    // Rows of 32-bit pixels have no padding: with w = 3, row 1 is indices 3 to 5. The mask drops
    // the unused top byte.
    for (int i = row * w; i < (row + 1) * w; ++i) in_row += (pixels[i] & 0xFFFFFF) == rgb;
    count.pixels += in_row;
    count.rows += in_row > 0;
  }
  return count;
}

}  // namespace driver
