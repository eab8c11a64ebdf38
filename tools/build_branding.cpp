#include "tools/build_branding.h"

#include <optional>

#include "package/pe_resources.h"
#include "package/resource_error.h"
#include "package/self_contained.h"
#include "system/file.h"
#include "system/text.h"
#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

// Far more than an icon of every size up to 256 pixels needs.
constexpr int64_t kIconFileLimit = 16 * 1024 * 1024;

// The pictures of the icon file at `path`. Throws BrandingError naming it.
Icon ReadIcon(const std::string& path) {
  try {
    File file = File::Open(path, File::Mode::kRead);
    const int64_t size = file.Size().ValueOrThrow();
    if (size > kIconFileLimit) throw ResourceError("too large for an icon file");
    std::string bytes(static_cast<size_t>(size), '\0');
    if (size > 0) file.ReadAt(0, bytes.data(), bytes.size()).ThrowIfFailed();
    return ReadIconFile(bytes);
  } catch (const Error& e) {
    throw BrandingError(path, e.what());
  }
}

bool BeginsLikeAProgram(const std::string& path) {
  try {
    File file = File::Open(path, File::Mode::kRead);
    char magic[2] = {};
    return file.ReadAt(0, magic, sizeof magic) && magic[0] == 'M' && magic[1] == 'Z';
  } catch (const FileError&) {
    return false;
  }
}

// The first icon group of the manifest's executable, Win32 first; nothing
// when neither is a program of the folder with an icon.
std::optional<Icon> ApplicationIcon(const Manifest& manifest,
                                    const std::vector<PackageEntry>& entries) {
  for (const std::string* exe : {&manifest.exe32, &manifest.exe64}) {
    if (exe->empty()) continue;
    const PackageEntry* entry = EntryForManifestPath(entries, *exe);
    // Not in the folder: the manifest's check warns about that already; not a
    // program at all: there is no icon to take.
    if (!entry || !BeginsLikeAProgram(entry->source_path)) continue;
    try {
      if (std::optional<Icon> icon = FirstIconGroup(ReadProgramFileResources(entry->source_path))) {
        return icon;
      }
    } catch (const Error& e) {
      Warn(entry->source_path,
           std::string("its icon cannot be read, so the setup keeps its own: ") + e.what());
    }
  }
  return std::nullopt;
}

VersionInfo VersionFor(const Manifest& manifest, const std::string& kit_publisher) {
  const std::string title = manifest.title.value_or("");
  const std::string version = manifest.version.value_or("");
  VersionInfo info;
  info.file_version = info.product_version = ParseVersionNumbers(version);
  info.strings = {{"CompanyName", manifest.publisher.value_or(kit_publisher)},
                  {"FileDescription", title + " Setup"},
                  {"FileVersion", version},
                  {"ProductName", title},
                  {"ProductVersion", version}};
  return info;
}

}  // namespace

const PackageEntry* EntryForManifestPath(const std::vector<PackageEntry>& entries,
                                         std::string_view path) {
  std::string want(path);
  for (char& c : want) {
    if (c == '\\') c = '/';
  }
  while (!want.empty() && want.front() == '/') want.erase(0, 1);
  for (const PackageEntry& e : entries) {
    if (!e.folder && EqualsIgnoreAsciiCase(e.name, want)) return &e;
  }
  return nullptr;
}

std::string BrandSetupProgram(std::string_view stub, const std::string& stub_path,
                              const std::string& icon_path, const Manifest& manifest,
                              const std::vector<PackageEntry>& entries,
                              const std::string& kit_publisher) {
  ResourceChanges changes;
  changes.icon = icon_path.empty() ? ApplicationIcon(manifest, entries) : ReadIcon(icon_path);
  changes.version = VersionFor(manifest, kit_publisher);
  std::string branded;
  try {
    branded = ReplaceResources(stub, changes);
  } catch (const ResourceError& e) {
    throw BrandingError(stub_path,
                        std::string("cannot take the publisher's icon and version: ") + e.what());
  }
  // The setup finds its package after the second marker: one more in its
  // resources would put the package in the wrong place.
  if (CountPackageMarkers(branded) != 1) {
    throw BrandingError(icon_path.empty() ? stub_path : icon_path,
                        "the setup's new icon or version text would hold the package marker");
  }
  return branded;
}

}  // namespace zipsetup::tool
