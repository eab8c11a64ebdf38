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
  for (const Made& made : fonts_) {
    if (made.height == font.height && made.bold == font.bold && made.underline == font.underline) {
      return static_cast<HFONT>(made.font.get());
    }
  }
  LOGFONTW wanted = message_font_;
  // Negative: the character height, not the cell height.
  wanted.lfHeight = -ScaleLength(font.height, dpi_);
  wanted.lfWidth = 0;
  wanted.lfWeight = font.bold ? FW_BOLD : FW_NORMAL;
  wanted.lfUnderline = font.underline ? TRUE : FALSE;
  wanted.lfItalic = FALSE;
  wanted.lfStrikeOut = FALSE;
  fonts_.push_back({font.height, font.bold, font.underline,
                    zipsetup::win32::UniqueGdiObject(::CreateFontIndirectW(&wanted))});
  return static_cast<HFONT>(fonts_.back().font.get());
}

}  // namespace zipsetup::ui::win32
