// Finds the package a setup program installs: "Setup.dat" beside the program,
// or the archive appended to the program's own file behind the second marker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zipsetup {

// Where a package lies: bytes [start, end) of the file at `path`.
struct PackageLocation {
  std::string path;       // the file to open (it may not exist: no package)
  int64_t start = 0;      // the package's first byte in that file
  int64_t end = -1;       // one past its last byte; -1 for the file's end
  bool appended = false;  // the package lies inside the program's own file
};

// Offset of the first byte after the second marker in `file_path`, or nothing
// when there is no second marker with at least one byte after it. Reads the
// file in blocks. Throws FileError when the file cannot be opened or read.
std::optional<int64_t> FindAppendedPackage(const std::string& file_path);

// Where the package appended to a setup program lies: [start, end).
struct PackageSpan {
  int64_t start = 0;  // the first byte after the second marker
  int64_t end = 0;    // the file's end, or where a signature added later begins
};

// The package appended to the program at `file_path`: from the second marker
// to the end of the file or, for a setup signed after it was built, to the
// signature (pe_signature.h). Nothing when there is no second marker with a
// byte of package after it. Throws FileError as FindAppendedPackage does.
std::optional<PackageSpan> FindAppendedPackageSpan(const std::string& file_path);

// Decides where the package of the program at `program_path` is:
// - "Setup.dat" in the program's folder, when that file exists;
// - else the package appended to the program's own file, read where it lies
//   (FindAppendedPackageSpan: a signature after it stays out). Nothing is
//   copied, so nothing is left behind however the run ends;
// - else "Setup.dat" beside the program, which does not exist (no package).
// Throws FileError when the program file cannot be read.
PackageLocation LocatePackage(const std::string& program_path);

}  // namespace zipsetup
