// Finds the package a setup program installs: "Setup.dat" beside the program,
// or the archive appended to the program's own file behind the second marker.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zipsetup {

struct PackageLocation {
  std::string path;      // the package file to open (it may not exist)
  bool is_temp = false;  // written by this run; the caller deletes it at the end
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
// - "Setup.dat" in the program's folder, when that file exists: nothing is written;
// - else the package appended to the program's file (FindAppendedPackageSpan:
//   a signature after it stays behind), copied into
//   a new temporary file named by `temp_name` (drawn again while the name is
//   taken), or, when that file is not there after writing, into "Setup.dat";
// - else a temporary name that does not exist (the package is missing).
// Throws FileError when the program file cannot be read or the package cannot
// be written; a partly written temporary file is removed first.
PackageLocation LocatePackage(const std::string& program_path,
                              const std::function<std::string()>& temp_name);

// The temporary name the installer uses: TempFileName("$$$", "", "", "", 8).
std::string DefaultPackageTempName();

}  // namespace zipsetup
