#include "package/manifest.h"

#include "package/archive_reader.h"
#include "package/product_names.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr std::string_view kKeys =
    "Title Version Win32 Win64 WinArm64 WebPage VSTPlugin Publisher PublisherURL SupportContact";

void ApplyLine(std::string_view line, Manifest& m) {
  const DelimiterSet equals("=");
  const std::string key = ExtractField(line, 1, equals, true);
  std::string value = ExtractField(line, 2, equals, true);
  switch (WordIndex(key, kKeys, DelimiterSet(" "), false)) {
    case 1:
      m.title = std::move(value);
      break;
    case 2:
      m.version = std::move(value);
      break;
    case 3:
      m.exe32 = std::move(value);
      break;
    case 4:
      m.exe64 = std::move(value);
      break;
    case 5:
      m.exe_arm64 = std::move(value);
      break;
    case 6:
      m.web_pages.push_back(std::move(value));
      break;
    case 7:
      m.vst_plugin = true;
      break;
    case 8:
      m.publisher = std::move(value);
      break;
    case 9:
      m.publisher_url = std::move(value);
      break;
    case 10:
      m.support_contact = std::move(value);
      break;
    default:
      // Blank lines and comments are no keys; anything else is a key the
      // setup does not know, which a build names (a typo such as "Titel").
      if (!key.empty() && key.front() != '#' && key.front() != ';') m.unknown_keys.push_back(key);
      break;
  }
}

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

}  // namespace

Manifest ParseManifest(std::string_view bytes) {
  std::string_view text = bytes.substr(0, kManifestReadLimit);
  text = text.substr(0, text.find('\0'));
  // Notepad starts a UTF-8 file with a byte-order mark; it is no part of the first key.
  if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
  Manifest m;
  size_t i = 0;
  while (i < text.size()) {
    size_t j = text.find_first_of("\r\n", i);
    if (j == std::string_view::npos) j = text.size();
    ApplyLine(text.substr(i, j - i), m);
    if (j < text.size() && text[j] == '\r' && j + 1 < text.size() && text[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return m;
}

std::optional<Manifest> ReadManifest(ArchiveReader& reader) {
  const std::optional<int> found = reader.IndexOfItem(kManifestName);
  if (!found) return std::nullopt;
  const int index = *found;
  std::string bytes;
  if (!reader.UnpackItemPrefix(index, kManifestReadLimit, bytes)) {
    throw ArchiveError(
        ArchiveError::Kind::kBadFormat,
        "Invalid file - the manifest \"" + reader.ItemAt(index).StoredName() + "\" cannot be read");
  }
  // The recorded size bounds what is read (up to the read limit).
  const int64_t recorded = reader.ItemAt(index).UnpackedSize();
  if (recorded < static_cast<int64_t>(bytes.size())) bytes.resize(static_cast<size_t>(recorded));
  Manifest manifest = ParseManifest(bytes);
  if (const std::optional<std::string> problem = TitleProblem(manifest)) {
    throw ArchiveError(ArchiveError::Kind::kBadFormat, "Invalid file - " + *problem);
  }
  return manifest;
}

std::optional<std::string> EncodingProblem(std::string_view bytes) {
  const bool bom = bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF");
  // Without a mark, UTF-16 text of ASCII keys has a zero byte in its first pair.
  const bool zero_in_pair = bytes.size() >= 2 && (bytes[0] == '\0') != (bytes[1] == '\0');
  if (!bom && !zero_in_pair) return std::nullopt;
  return "is saved as UTF-16, which the setup cannot read: save it as UTF-8";
}

std::optional<std::string> TitleProblem(const Manifest& manifest) {
  if (!manifest.title) return "the manifest has no Title line";
  if (const std::optional<std::string> why = UnsafeComponentReason(*manifest.title)) {
    return "the title \"" + *manifest.title + "\" cannot name a folder: " + *why;
  }
  return std::nullopt;
}

}  // namespace zipsetup
