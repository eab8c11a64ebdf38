// The Authenticode signature of a Windows program file. A signing tool puts
// it at the very end of the file, after anything appended to the program
// image, and names it in the image's header (the attribute certificate table,
// data directory 4). A self-contained setup signed after it was built then
// holds the program, the marker, the package, a few bytes of padding and the
// signature: the package no longer runs to the end of the file.
#pragma once

#include <cstdint>
#include <optional>

namespace zipsetup {

class File;

// The file offset where the signature of the program in `file` (of
// `file_size` bytes) begins, when the file is a Windows program whose
// certificate table ends at the file's end; nothing otherwise (not a
// program, not signed, or the table lies elsewhere). Throws FileError when
// the file cannot be read.
std::optional<int64_t> TrailingSignatureStart(File& file, int64_t file_size);

}  // namespace zipsetup
