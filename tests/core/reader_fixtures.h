// Shared by the reader, manifest, writer and tool tests: tiny packages made by
// our writer, and byte patchers that find records in a package's bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "build_settings.h"
#include "package/zip_writer.h"

namespace zipsetup::testing {

// The build's package password, so test packages open like real ones.
inline constexpr const char* kTestPassword = settings::kPackagePassword;

inline PackageEntry FileEntry(std::string name, std::string data) {
  PackageEntry e;
  e.name = std::move(name);
  e.data = std::move(data);
  return e;
}
inline PackageEntry FolderEntry(std::string name) {
  PackageEntry e;
  e.name = std::move(name);
  e.folder = true;
  return e;
}

// Bytes that deflate cannot shrink (a fixed pseudo-random sequence).
std::string NoiseBytes(size_t size, uint32_t seed = 1);
// Bytes that deflate shrinks well.
std::string TextBytes(size_t size);

std::string MakePackage(std::vector<PackageEntry> entries,
                        const std::string& password = kTestPassword, bool force_zip64 = false);

// Offsets of the records inside a package's bytes, found by walking its end
// record and central directory (ZIP64 not followed).
struct ZipLayout {
  size_t end = 0;               // end of central directory record
  size_t directory = 0;         // first central header
  std::vector<size_t> central;  // each central header
  std::vector<size_t> local;    // each local header
  std::vector<size_t> data;     // each entry's data (after the local header)
};
ZipLayout Layout(const std::string& zip);

uint16_t Get16At(const std::string& bytes, size_t at);
uint32_t Get32At(const std::string& bytes, size_t at);
void Set16At(std::string& bytes, size_t at, uint16_t value);
void Set32At(std::string& bytes, size_t at, uint32_t value);

}  // namespace zipsetup::testing
