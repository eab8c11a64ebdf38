#include "package/locator.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/test_util.h"
#include "package/marker.h"
#include "system/file.h"

namespace zipsetup {
namespace {

using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::TreeSnapshot;
using testing::WriteWholeFile;

// The plain algorithm the locator must agree with: the whole file in memory,
// every position from 0 to size - 16, the second match starts the package.
std::optional<std::string> ReferencePackage(const std::string& file) {
  const std::string marker(PackageMarker());
  int matches = 0;
  for (int64_t i = 0; i + 16 <= static_cast<int64_t>(file.size()); ++i) {
    if (file.compare(static_cast<size_t>(i), 15, marker) != 0) continue;
    if (++matches == 2) return file.substr(static_cast<size_t>(i) + 15);
  }
  return std::nullopt;
}

// The bytes a location names, read back from its file.
std::string InFile(const PackageLocation& location) {
  const std::string whole = ReadWholeFile(location.path);
  const size_t end = location.end < 0 ? whole.size() : static_cast<size_t>(location.end);
  return whole.substr(static_cast<size_t>(location.start),
                      end - static_cast<size_t>(location.start));
}

std::string Image() {
  // A stand-in program image holding its own copy of the marker once.
  return std::string("MZ-image-") + std::string(PackageMarker()) + std::string(3000, 'x');
}

TEST(LocatorTest, AppendedPackageCases) {
  const std::string m(PackageMarker());
  const std::string zip = "PK\x03\x04 archive bytes";
  struct Case {
    const char* name;
    std::string file;
  } cases[] = {
      {"no appended data", Image()},
      {"one package", Image() + m + zip},
      {"junk between image and marker", Image() + std::string(777, 'j') + m + zip},
      {"line break after marker", Image() + m + "\r\n" + zip},
      {"two packages", Image() + m + zip + m + "second"},
      {"marker in the last 15 bytes", Image() + m},
      {"one byte after the marker", Image() + m + "Z"},
      {"marker only once", std::string(50, 'a') + m + "tail"},
      {"overlapping marker start", Image() + ";!@" + m + zip},
      {"empty file", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    const std::string exe = dir.Join("Setup.exe");
    WriteWholeFile(exe, c.file);
    const PackageLocation got = LocatePackage(exe);
    const std::optional<std::string> want = ReferencePackage(c.file);
    EXPECT_EQ(got.appended, want.has_value());
    if (want) {
      EXPECT_EQ(got.path, exe);
      EXPECT_EQ(InFile(got), *want);
    } else {
      EXPECT_EQ(got.path, dir.Join("Setup.dat"));
    }
    // The package is read where it lies: nothing is written beside the program.
    EXPECT_EQ(TreeSnapshot(dir.path()).size(), 1u);
  }
}

TEST(LocatorTest, MarkerAcrossBlockBoundaries) {
  // The scan reads 1 MiB blocks; put markers across and near the boundaries.
  const std::string m(PackageMarker());
  for (size_t first : {size_t{1} << 20, (size_t{1} << 20) - 7, (size_t{1} << 20) - 15}) {
    SCOPED_TRACE(first);
    std::string file(first, 'x');
    file += m;
    file.resize((size_t{2} << 20) - 3, 'y');
    file += m + "package-after-second-marker";
    ScratchDir dir;
    const std::string exe = dir.Join("Setup.exe");
    WriteWholeFile(exe, file);
    EXPECT_EQ(InFile(LocatePackage(exe)), *ReferencePackage(file));
  }
}

TEST(LocatorTest, SetupDatBesideWins) {
  ScratchDir dir;
  const std::string exe = dir.Join("Setup.exe");
  WriteWholeFile(exe, Image() + std::string(PackageMarker()) + "appended");
  WriteWholeFile(dir.Join("Setup.dat"), "beside");
  const PackageLocation got = LocatePackage(exe);
  EXPECT_FALSE(got.appended);
  EXPECT_EQ(got.path, dir.Join("Setup.dat"));
  EXPECT_EQ(InFile(got), "beside");
}

TEST(LocatorTest, UnreadableProgramFails) {
  ScratchDir dir;
  EXPECT_THROW(LocatePackage(dir.Join("missing.exe")), FileError);
}

}  // namespace
}  // namespace zipsetup
