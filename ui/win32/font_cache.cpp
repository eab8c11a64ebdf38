#include "ui/win32/font_cache.h"

#include <cwchar>

#include "ui/scale.h"
#include "ui/win32/dpi_win32.h"

namespace zipsetup::ui::win32 {

FontCache::FontCache(int dpi) : dpi_(dpi) {
  if (!MessageFontForDpi(dpi, message_font_)) {
    message_font_.lfHeight = -ScaleLength(12, dpi);
    std::wcscpy(message_font_.lfFaceName, L"Tahoma");
  }
  control_font_.reset(::CreateFontIndirectW(&message_font_));
}

HFONT FontCache::For(const Font& font) {
  const auto key = std::make_tuple(font.height, font.bold, font.underline);
  auto found = fonts_.find(key);
  if (found == fonts_.end()) {
    LOGFONTW wanted = message_font_;
    // Negative: the character height, not the cell height.
    wanted.lfHeight = -ScaleLength(font.height, dpi_);
    wanted.lfWidth = 0;
    wanted.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
    wanted.lfUnderline = font.underline ? TRUE : FALSE;
    wanted.lfItalic = FALSE;
    wanted.lfStrikeOut = FALSE;
    found =
        fonts_.emplace(key, zipsetup::win32::UniqueGdiObject(::CreateFontIndirectW(&wanted))).first;
  }
  return static_cast<HFONT>(found->second.get());
}

}  // namespace zipsetup::ui::win32
