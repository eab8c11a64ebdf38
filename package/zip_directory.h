// Internal: finds the end record (and the ZIP64 end record) and parses the
// whole central directory into plain item records, checking every offset,
// size and count against the file.
#pragma once

#include <cstdint>
#include <vector>

#include "package/archive_types.h"

namespace zipsetup {

class File;

struct ArchiveDirectory {
  int64_t base = 0;             // file offset that the stored offsets count from
  int64_t directory_start = 0;  // file offset of the central directory; item data lies before it
  std::vector<ArchiveItem> items;
};

// Reads the directory of the archive that begins at `start` in `file` (of
// `file_size` bytes). Bytes in front of the archive are tolerated: when the
// stored offsets do not fit `start`, the base is found from the end record.
// Throws ArchiveError (kUnhandledType, kBadFormat) or, for read errors,
// ArchiveError kInvalidStream.
ArchiveDirectory ReadArchiveDirectory(File& file, int64_t file_size, int64_t start);

}  // namespace zipsetup
