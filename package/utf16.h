// UTF-16 text as Windows programs keep it in their resources, to and from the
// UTF-8 text of everything else.
#pragma once

#include <string>
#include <string_view>

namespace zipsetup {

// `text` in UTF-16. A byte that does not belong to a valid UTF-8 sequence
// becomes U+FFFD; never fails.
std::u16string Utf16FromUtf8(std::string_view text);

// `text` in UTF-8. A surrogate without its partner becomes U+FFFD; never fails.
std::string Utf8FromUtf16(std::u16string_view text);

}  // namespace zipsetup
