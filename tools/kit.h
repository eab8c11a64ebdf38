// Where zipsetup finds the kit's parts (Setup.exe, uninstall.exe): relative to
// its own executable, so an installed kit or an unpacked copy anywhere works
// without path arguments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zipsetup::tool {

// The folders a kit's part is looked for in, best first, for the tool whose
// executable is `executable` (links already resolved): "../share/zipsetup"
// from its folder (the installed layout, bin/ and share/ side by side), then
// its own folder (the Windows archive keeps everything flat). Empty when
// `executable` has no folder part.
std::vector<std::string> KitFolders(std::string_view executable);

// The kit's part `name` in the first of `folders` that holds it as a file.
struct KitPart {
  std::string path;                    // empty when no folder holds it
  std::vector<std::string> looked_in;  // every path tried, in order
};
KitPart FindKitPart(const std::vector<std::string>& folders, std::string_view name);

// "A", "A or B", "A, B or C" (each quoted): the paths a part was looked for
// at, for a message.
std::string PlacesLookedIn(const std::vector<std::string>& paths);

}  // namespace zipsetup::tool
