// The GDI fonts of one window at one display scale, made on first use and
// kept until the window goes or its scale changes.
#pragma once

#include <windows.h>

#include <vector>

#include "system/win32/unique_handle.h"
#include "ui/controls.h"

namespace zipsetup::ui::win32 {

class FontCache {
 public:
  explicit FontCache(int dpi = kDesignDpi);
  int dpi() const { return dpi_; }
  // A font of the system's message face with the model font's character
  // height (a 96 DPI height, scaled to this cache's dpi), weight and
  // underline. Null when GDI cannot make it.
  HFONT For(const Font& font);
  // The system's message font itself at this dpi, for the windowed controls.
  HFONT ControlFont() const { return static_cast<HFONT>(control_font_.get()); }

 private:
  int dpi_;
  LOGFONTW message_font_{};
  zipsetup::win32::UniqueGdiObject control_font_;
  // A few fonts per window: searched in order (a map's tree code would
  // cost the program more than the search).
  struct Made {
    int height;
    bool bold;
    bool underline;
    zipsetup::win32::UniqueGdiObject font;
  };
  std::vector<Made> fonts_;
};

}  // namespace zipsetup::ui::win32
