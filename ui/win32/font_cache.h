// The GDI fonts of one window, made on first use and kept until the window goes.
#pragma once

#include <windows.h>

#include <map>
#include <tuple>

#include "system/win32/unique_handle.h"
#include "ui/controls.h"

namespace zipsetup::ui::win32 {

class FontCache {
 public:
  FontCache();
  // A font of the system's message face with the model font's character
  // height in pixels, weight and underline. Null when GDI cannot make it.
  HFONT For(const Font& font);
  // The system's message font itself, for the windowed controls.
  HFONT ControlFont() const { return static_cast<HFONT>(control_font_.get()); }

 private:
  LOGFONTW message_font_{};
  zipsetup::win32::UniqueGdiObject control_font_;
  std::map<std::tuple<int, bool, bool>, zipsetup::win32::UniqueGdiObject> fonts_;
};

}  // namespace zipsetup::ui::win32
