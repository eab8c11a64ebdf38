#include "ui/win32/font_cache.h"

#include <cwchar>

namespace zipsetup::ui::win32 {

FontCache::FontCache() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    message_font_ = metrics.lfMessageFont;
  } else {
    message_font_.lfHeight = -12;
    std::wcscpy(message_font_.lfFaceName, L"Tahoma");
  }
  control_font_.reset(::CreateFontIndirectW(&message_font_));
}

HFONT FontCache::For(const Font& font) {
  const auto key = std::make_tuple(font.height, font.bold, font.underline);
  auto found = fonts_.find(key);
  if (found == fonts_.end()) {
    LOGFONTW wanted = message_font_;
    wanted.lfHeight = -font.height;  // negative: character height, not cell height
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
