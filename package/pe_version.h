// A program's version resource (VS_VERSIONINFO): the fixed numbers Windows
// compares and the strings Explorer shows, for US English in UTF-16.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zipsetup {

using VersionNumbers = std::array<uint16_t, 4>;

struct VersionInfo {
  VersionNumbers file_version{};
  VersionNumbers product_version{};
  // Name and value, UTF-8, in the resource's order.
  std::vector<std::pair<std::string, std::string>> strings;
};

// "1", "1.2", "1.2.3" or "1.2.3.4" (decimal numbers up to 65535 between
// single dots, nothing else) as four numbers, the missing ones 0; all four 0
// for any other text. Never fails.
VersionNumbers ParseVersionNumbers(std::string_view text);

// The bytes of the version resource for `info`: VS_VERSIONINFO with its
// VS_FIXEDFILEINFO (an application for 32-bit Windows), a StringFileInfo
// table "040904B0" of the strings that have a value (empty ones are left
// out), and the matching translation. Never fails.
std::string WriteVersionResource(const VersionInfo& info);

// The numbers and the first string table of the version resource `bytes`.
// Throws ResourceError naming what is wrong: a block that runs past its
// parent or the resource, no fixed file information.
VersionInfo ReadVersionResource(std::string_view bytes);

}  // namespace zipsetup
