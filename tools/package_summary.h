// What build and verify print on stdout when they succeed: a headline with
// the package's sizes, then one "  key:  value" line for each fact a
// publisher checks before shipping (the title and version the setup shows,
// the program it starts on each Windows, the items, the file). The keys stay
// as they are, so scripts can read the lines.
#pragma once

#include <cstdint>
#include <string>

#include "package/manifest.h"
#include "package/zip_writer.h"

namespace zipsetup::tool {

struct PackageFacts {
  PackageSummary package;       // the entries and the package's size (a setup program excluded)
  bool self_contained = false;  // a setup program in front of the package
  uint64_t file_bytes = 0;      // of the whole file
  std::string stub;             // the setup program put in front, when build tells it
  Manifest manifest;
};

// 1234567 as "1,234,567".
std::string Grouped(uint64_t value);

// "3,456,789 bytes packed into 1,234,567 (0.357 of the content)", with "(no
// content)" for a package of empty files.
std::string PackageFigures(const PackageSummary& summary);

// The lines after the headline, each ending in "\n". Values from the
// manifest and paths are written as Printable gives them.
std::string FactLines(const PackageFacts& facts);

}  // namespace zipsetup::tool
