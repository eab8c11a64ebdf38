#include "ui/win32/painter.h"

#include <algorithm>
#include <string>

#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"
#include "ui/win32/last_error.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::SelectionScope;
using zipsetup::win32::UniqueGdiObject;
using zipsetup::win32::Widen;

COLORREF ToColorRef(Color c) { return RGB(c.r, c.g, c.b); }

RECT BoundsOf(const Control& c) {
  return RECT{c.left(), c.top(), c.left() + c.width(), c.top() + c.height()};
}

RECT ToRect(const Bounds& b) { return RECT{b.left, b.top, b.left + b.width, b.top + b.height}; }

// Pen widths are 96 DPI widths, like font heights.
void PaintShape(HDC dc, const Shape& shape, int dpi) {
  const RECT box = BoundsOf(shape);
  const int pen_width = ScaleLength(shape.pen_width(), dpi);
  const UniqueGdiObject fill(::CreateSolidBrush(ToColorRef(shape.brush_color())));
  if (shape.form() == Shape::Form::kRectangle) {
    ::FillRect(dc, &box, static_cast<HBRUSH>(fill.get()));
    // The outline lies inside the bounds, square at the corners.
    const UniqueGdiObject pen_brush(::CreateSolidBrush(ToColorRef(shape.pen_color())));
    RECT ring = box;
    for (int i = 0; i < pen_width && ring.left < ring.right && ring.top < ring.bottom; ++i) {
      ::FrameRect(dc, &ring, static_cast<HBRUSH>(pen_brush.get()));
      ::InflateRect(&ring, -1, -1);
    }
    return;
  }
  POINT points[3];
  TrianglePoints(shape.form(), box.left, box.top, shape.width(), shape.height(), points);
  {
    // Without a pen GDI fills up to, not including, the right and bottom
    // coordinates: exactly the shape's pixels.
    const SelectionScope brush(dc, fill.get());
    const SelectionScope pen(dc, ::GetStockObject(NULL_PEN));
    ::Polygon(dc, points, 3);
  }
  if (pen_width > 0) {
    TrianglePoints(shape.form(), box.left, box.top, shape.width() - 1, shape.height() - 1, points);
    const UniqueGdiObject outline(::CreatePen(PS_SOLID, pen_width, ToColorRef(shape.pen_color())));
    const SelectionScope pen(dc, outline.get());
    const SelectionScope brush(dc, ::GetStockObject(NULL_BRUSH));
    ::Polygon(dc, points, 3);
  }
}

UINT HorizontalFlag(HAlign align) {
  switch (align) {
    case HAlign::kCenter:
      return DT_CENTER;
    case HAlign::kRight:
      return DT_RIGHT;
    case HAlign::kLeft:
      break;
  }
  return DT_LEFT;
}

// Where the label's text lies in the client area (DrawText measures it with
// the label's font selected).
RECT TextRect(HDC dc, const Label& label, const std::wstring& text) {
  const RECT box = BoundsOf(label);
  RECT measured = box;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_NOPREFIX);
  const int text_width = measured.right - measured.left;
  const int text_height = measured.bottom - measured.top;
  int top = box.top;
  if (label.v_align() == VAlign::kCenter) top += (label.height() - text_height) / 2;
  if (label.v_align() == VAlign::kBottom) top += label.height() - text_height;
  int left = box.left;
  if (label.h_align() == HAlign::kCenter) left += (label.width() - text_width) / 2;
  if (label.h_align() == HAlign::kRight) left = box.right - text_width;
  return RECT{left, top, left + text_width, top + text_height};
}

void PaintLabel(HDC dc, FontCache& fonts, const Label& label) {
  if (label.text().empty()) return;
  const RECT box = BoundsOf(label);
  const std::wstring text = Widen(label.text());
  const SelectionScope font(dc, fonts.For(label.font()));
  const RECT text_rect = TextRect(dc, label, text);
  RECT place{box.left, text_rect.top, box.right, text_rect.bottom};

  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, box.left, box.top, box.right, box.bottom);
  ::SetBkMode(dc, TRANSPARENT);
  // A disabled label greys out, as the system draws disabled text.
  ::SetTextColor(dc,
                 label.enabled() ? ToColorRef(label.font().color) : ::GetSysColor(COLOR_GRAYTEXT));
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
              DT_NOPREFIX | DT_NOCLIP | HorizontalFlag(label.h_align()));
  ::RestoreDC(dc, saved);
}

}  // namespace

BackBuffer::BackBuffer(int width, int height) : width_(width), height_(height) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  dc_.reset(::CreateCompatibleDC(nullptr));
  void* bits = nullptr;
  bitmap_.reset(::CreateDIBSection(dc_.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!dc_ || !bitmap_ || !bits) {
    ThrowLastError("create the window's " + std::to_string(width) + "x" + std::to_string(height) +
                   " drawing buffer");
  }
  bits_ = static_cast<uint32_t*>(bits);
  previous_ = ::SelectObject(dc_.get(), bitmap_.get());
}

BackBuffer::~BackBuffer() {
  // The bitmap must leave the DC before either is deleted.
  if (previous_) ::SelectObject(dc_.get(), previous_);
}

uint32_t BackBuffer::Pixel(int x, int y) const {
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
  ::GdiFlush();
  return bits_[static_cast<size_t>(y) * width_ + x] & 0xFFFFFFu;
}

void TrianglePoints(Shape::Form form, int left, int top, int width, int height, POINT out[3]) {
  const int right = left + width;
  const int bottom = top + height;
  const int middle = top + height / 2;
  if (form == Shape::Form::kTriangleLeft) {
    out[0] = POINT{right, top};
    out[1] = POINT{left, middle};
    out[2] = POINT{right, bottom};
  } else {
    out[0] = POINT{left, top};
    out[1] = POINT{right, middle};
    out[2] = POINT{left, bottom};
  }
}

void BlendImage(const Image& image, int left, int top, BackBuffer& buffer, const RECT& clip) {
  if (image.pixels.size() < static_cast<size_t>(image.width) * image.height) return;
  ::GdiFlush();  // GDI may still be writing the bits
  const int x0 = std::max({0, left, static_cast<int>(clip.left)});
  const int y0 = std::max({0, top, static_cast<int>(clip.top)});
  const int x1 = std::min({buffer.width(), left + image.width, static_cast<int>(clip.right)});
  const int y1 = std::min({buffer.height(), top + image.height, static_cast<int>(clip.bottom)});
  uint32_t* bits = buffer.bits();
  for (int y = y0; y < y1; ++y) {
    const uint32_t* src = &image.pixels[static_cast<size_t>(y - top) * image.width];
    uint32_t* dst = &bits[static_cast<size_t>(y) * buffer.width()];
    for (int x = x0; x < x1; ++x) {
      const uint32_t s = src[x - left];
      const uint32_t a = s >> 24;
      if (a == 0) continue;
      if (a == 255) {
        dst[x] = s & 0xFFFFFFu;
        continue;
      }
      const uint32_t d = dst[x];
      uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t sc = (s >> shift) & 0xFF;
        const uint32_t dc = (d >> shift) & 0xFF;
        out |= ((sc * a + dc * (255 - a) + 127) / 255) << shift;
      }
      dst[x] = out;
    }
  }
}

SIZE MeasureLabel(HDC dc, FontCache& fonts, const Label& label) {
  const std::wstring text = Widen(label.text());
  const SelectionScope font(dc, fonts.For(label.font()));
  RECT measured{0, 0, 0, 0};
  if (text.empty()) {
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    return SIZE{0, metrics.tmHeight};
  }
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &measured,
              DT_CALCRECT | DT_NOPREFIX);
  return SIZE{measured.right - measured.left, measured.bottom - measured.top};
}

RECT FocusCueRect(HDC dc, FontCache& fonts, const Control& control) {
  RECT cue = BoundsOf(control);
  if (control.kind() == Control::Kind::kLabel) {
    const auto& label = static_cast<const Label&>(control);
    const std::wstring text = Widen(label.text());
    if (!text.empty()) {
      const SelectionScope font(dc, fonts.For(label.font()));
      cue = TextRect(dc, label, text);
      const int margin = ScaleLength(3, fonts.dpi());
      ::InflateRect(&cue, margin, margin / 2);
    }
  }
  const RECT area = ToRect(CoveredArea(control));
  ::IntersectRect(&cue, &cue, &area);
  return cue;
}

void PaintForm(const Form& form, FontCache& fonts, BackBuffer& buffer, const RECT& area,
               const Control* focused) {
  HDC dc = buffer.dc();
  const int saved = ::SaveDC(dc);
  ::IntersectClipRect(dc, area.left, area.top, area.right, area.bottom);
  {
    const UniqueGdiObject background(::CreateSolidBrush(ToColorRef(form.color())));
    ::FillRect(dc, &area, static_cast<HBRUSH>(background.get()));
  }
  for (const auto& control : form.controls()) {
    if (!control->visible() || control->IsWindowed()) continue;
    const RECT box = BoundsOf(*control);
    RECT overlap;
    if (!::IntersectRect(&overlap, &box, &area)) continue;
    switch (control->kind()) {
      case Control::Kind::kShape:
        PaintShape(dc, static_cast<const Shape&>(*control), form.dpi());
        break;
      case Control::Kind::kLabel:
        PaintLabel(dc, fonts, static_cast<const Label&>(*control));
        break;
      case Control::Kind::kPicture:
        if (const Image* image = static_cast<const Picture&>(*control).image()) {
          // Blending writes the bits directly, past GDI's clipping.
          BlendImage(*image, control->left(), control->top(), buffer, overlap);
        }
        break;
      default:
        break;
    }
  }
  if (focused && focused->visible() && !focused->IsWindowed()) {
    // The system's dotted cue, inverting what lies beneath so it shows on the
    // orange, the silver and the white alike.
    const RECT cue = FocusCueRect(dc, fonts, *focused);
    ::SetTextColor(dc, RGB(0, 0, 0));
    ::SetBkColor(dc, RGB(255, 255, 255));
    ::DrawFocusRect(dc, &cue);
  }
  ::RestoreDC(dc, saved);
}

}  // namespace zipsetup::ui::win32
