// The publisher's name, icon and version on their setup: the setup program
// that `zipsetup build` puts in front of the package gets a version resource
// made from the manifest and, where the publisher has one, their icon.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "package/manifest.h"
#include "package/zip_writer.h"
#include "system/error.h"

namespace zipsetup::tool {

// Why the setup program cannot be branded, and the file at fault.
class BrandingError : public Error {
 public:
  BrandingError(std::string subject, const std::string& what)
      : Error(what), subject_(std::move(subject)) {}
  const std::string& subject() const { return subject_; }

 private:
  std::string subject_;
};

// The file among `entries` that a manifest path ("x64\app.exe", "\" or "/"
// between the names, letter case ignored) names; null when none does.
const PackageEntry* EntryForManifestPath(const std::vector<PackageEntry>& entries,
                                         std::string_view path);

// `stub`, the bytes of the setup program read from `stub_path`, with:
// - a version resource made from `manifest`: ProductName the title,
//   FileDescription "<title> Setup", FileVersion and ProductVersion the
//   version (its numbers where it is up to four of them), CompanyName the
//   publisher or, without a Publisher line, `kit_publisher`;
// - the icon of `icon_path` (an .ico file) when it is given, else the first
//   icon group of the manifest's Win32, else Win64 executable among
//   `entries`, else the stub's own.
// Warns (and keeps the stub's icon) when an executable that begins like a
// Windows program has an icon that cannot be read. Throws BrandingError
// naming the icon file that cannot be read or is no icon, or the stub that
// cannot be rewritten (signed, or laid out in a way the rewriter does not
// move), or whose new resources would hold the package marker.
std::string BrandSetupProgram(std::string_view stub, const std::string& stub_path,
                              const std::string& icon_path, const Manifest& manifest,
                              const std::vector<PackageEntry>& entries,
                              const std::string& kit_publisher);

}  // namespace zipsetup::tool
