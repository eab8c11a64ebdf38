// "Info.txt", the manifest inside every package: title, version, executables,
// web pages, the plug-in flag and the publisher.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zipsetup {

class ArchiveReader;

inline constexpr size_t kManifestReadLimit = 16369;

struct Manifest {
  std::optional<std::string> title;    // set by a Title line (may be empty)
  std::optional<std::string> version;  // set by a Version line
  std::string exe32;
  std::string exe64;
  std::string exe_arm64;
  std::vector<std::string> web_pages;     // every WebPage value, in file order
  bool vst_plugin = false;                // a VSTPlugin line was seen
  std::vector<std::string> unknown_keys;  // keys the setup ignores, in file order
  // Who makes the application, set by their lines (may be empty); where
  // unset, the kit's own publisher settings stand in.
  std::optional<std::string> publisher;        // Publisher
  std::optional<std::string> publisher_url;    // PublisherURL
  std::optional<std::string> support_contact;  // SupportContact
};

// Applies the manifest's reading rules to its raw bytes: at most
// kManifestReadLimit bytes, a zero byte ends the text, CR LF / LF / CR lines,
// key = field 1 and value = field 2 of "=", keys without ASCII case. A UTF-8
// byte-order mark at the start is skipped.
Manifest ParseManifest(std::string_view bytes);

// Why the manifest's raw bytes are not text the setup reads: UTF-16 (by its
// byte-order mark, or a zero byte in the first pair). Nothing for UTF-8 or
// ASCII.
std::optional<std::string> EncodingProblem(std::string_view bytes);

// Reads "Info.txt" at the package's top level. Nothing when the package has
// no such item. Throws ArchiveError(kBadFormat) when the item exists but
// cannot be decrypted or decompressed, or its title is unusable (see
// TitleProblem): the package counts as damaged.
std::optional<Manifest> ReadManifest(ArchiveReader& reader);

// Why the manifest's title cannot serve: it is the last component of every
// suggested destination and the name of the shortcut and the plug-in links,
// so it must be there and be a safe name by the name rule (not empty, not
// "." or "..", no separator, control character or character Windows refuses
// in a name). Nothing when the title is fine.
std::optional<std::string> TitleProblem(const Manifest& manifest);

}  // namespace zipsetup
