// Paints a form's background and graphic controls, bottom first, into a 32-bit
// top-down DIB that the window then copies to the screen in one piece.
#pragma once

#include <windows.h>

#include <cstdint>

#include "system/error.h"
#include "ui/form.h"
#include "ui/win32/font_cache.h"

namespace zipsetup::ui::win32 {

class BackBuffer {
 public:
  // Throws Error when GDI cannot make the bitmap.
  BackBuffer(int width, int height);
  BackBuffer(const BackBuffer&) = delete;
  BackBuffer& operator=(const BackBuffer&) = delete;
  ~BackBuffer();

  HDC dc() const { return dc_.get(); }
  int width() const { return width_; }
  int height() const { return height_; }
  // 0x00RRGGBB at (x, y); 0 outside. Flushes GDI first.
  uint32_t Pixel(int x, int y) const;
  uint32_t* bits() { return bits_; }

 private:
  int width_;
  int height_;
  zipsetup::win32::UniqueDc dc_;
  zipsetup::win32::UniqueGdiObject bitmap_;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// Paints everything of `form` that lies in `area` into `buffer`, at the
// form's scale (`fonts` must be made for it), with the focus cue around
// `focused` when it is a painted control.
void PaintForm(const Form& form, FontCache& fonts, BackBuffer& buffer, const RECT& area,
               const Control* focused = nullptr);

// Width and height a label needs for its text in its font.
SIZE MeasureLabel(HDC dc, FontCache& fonts, const Label& label);

// Where the focus cue of a painted control goes: round a label's text, else
// round the control, and never outside what it covers with its parts.
RECT FocusCueRect(HDC dc, FontCache& fonts, const Control& control);

// Blends a straight-alpha picture over the buffer at (left, top), inside `clip`
// and the buffer.
void BlendImage(const Image& image, int left, int top, BackBuffer& buffer, const RECT& clip);

// The fixed points of a triangle shape inside (left, top, width, height):
// pointing right, the base is the left edge and the apex the middle of the
// right edge; pointing left, the mirror image.
void TrianglePoints(Shape::Form form, int left, int top, int width, int height, POINT out[3]);

}  // namespace zipsetup::ui::win32
