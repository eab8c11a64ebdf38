// Writes packages: ZIP archives with Traditional PKWARE Encryption, each entry
// compressed with zstd or deflate (stored where that does not shrink it), UTF-8 names with bit 11
// where not ASCII, ZIP64 where needed. Reproducible: the same entries and options give the same
// bytes; the 12-byte encryption headers are derived from the content, name and password, never from
// the clock or a random source. Times are stored as UTC (DOS time in UTC, plus the 0x5455 extended
// timestamp), so a package does not depend on the builder's time zone.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "system/file.h"

namespace zipsetup {

struct PackageEntry {
  std::string name;  // stored name, "/" as separator; a folder gets its trailing "/" added
  bool folder = false;
  std::string data;           // the content, unless `source_path` is set
  std::string source_path;    // the content is streamed from this file instead
  int64_t mtime = 315532800;  // seconds since 1970, UTC (default 1980-01-01)

  // Knobs for tests; the defaults give a normal entry.
  std::optional<uint16_t> method;  // 0, 8 or 93 forced; another id writes `data` as is under it
  std::optional<uint16_t> version_needed;       // written as is
  std::optional<uint32_t> external_attributes;  // default 0x10 for folders, 0 for files
  std::optional<uint16_t> version_made_by;      // default: DOS (host 0) and the version needed
  std::string central_extra;                    // appended to the central extra field
  bool data_descriptor =
      false;  // flag bit 3: check byte from the DOS time, descriptor after the data
  // Stands in for `data` when set: the content as the n-th read from its start
  // (n from 0) sees it, so a test can change a "file" between two reads.
  std::function<std::string(int read)> content_at_read_for_testing;
};

// One entry could not be packed: its source file cannot be read, or it
// changed between two reads of the same build. `path()` is the source file
// (the entry's name when its content is held in memory), `reason()` what
// happened to it.
class PackEntryError : public FileError {
 public:
  PackEntryError(std::string path, std::string reason, FileFault kind = FileFault::kOther,
                 int code = 0)
      : FileError(FileFailure{kind, code, "\"" + path + "\" " + reason}),
        path_(std::move(path)),
        reason_(std::move(reason)) {}
  // Reading the source failed as `cause` says.
  PackEntryError(std::string path, const FileFailure& cause)
      : PackEntryError(std::move(path), cause.text, cause.kind, cause.code) {}
  const std::string& path() const { return path_; }
  const std::string& reason() const { return reason_; }

 private:
  std::string path_;
  std::string reason_;
};

// How entries are compressed: zstd (ZIP method 93) packs the smallest and
// unpacks the fastest; deflate (method 8) is what every unzip reads.
enum class PackageCompression { kStore, kDeflate, kZstd };

// The levels each compression takes; 0 in PackageOptions::level stands for the default.
inline constexpr int kDeflateMaxLevel = 9;
inline constexpr int kDeflateDefaultLevel = 6;
inline constexpr int kZstdMaxLevel = 19;      // above it the window outgrows what a setup decodes
inline constexpr int kZstdDefaultLevel = 19;  // the best ratio at several MB/s per core

struct PackageOptions {
  std::string password;      // empty: nothing is encrypted
  bool sort = true;          // order entries by their name bytes
  bool force_zip64 = false;  // ZIP64 extras and end records even where not needed
  PackageCompression compression = PackageCompression::kDeflate;
  int level = 0;  // 1 to the compression's maximum; 0: its default
  // Threads that compress entries ahead of the writing; 0: one per processor.
  // The package is the same for every count.
  unsigned threads = 0;
  // Compressed bytes of one entry held in memory before they go to a
  // temporary file; 0: a share of the writer's budget.
  size_t keep_in_memory = 0;
  // Called before each entry is written: its position (from 0) and the count.
  std::function<void(const PackageEntry& entry, size_t index, size_t count)> progress;
};

// What a written package holds, for a build's summary.
struct PackageSummary {
  uint64_t content_bytes = 0;  // of the entries' contents
  uint64_t package_bytes = 0;  // of the package as written
  size_t entries = 0;
  size_t compressed_entries = 0;  // those stored compressed
};

// Sequential destination of a package; offsets count from its first byte.
class PackageOutput {
 public:
  virtual ~PackageOutput() = default;
  // Throws FileError (or another std::exception) when the bytes cannot be written.
  virtual void Write(const void* data, size_t size) = 0;
};

// Writes the package to `out`, compressing entries on `options.threads`
// threads while it writes them in order. A file is read up to three times
// (checksums, compression, and the writing when compressing does not shrink
// it), and every later read must give the bytes of the first: otherwise, or
// when a source cannot be read, this throws PackEntryError, so a package
// never leaves with a CRC that is not its data's. Throws FileError when a
// temporary file for compressed bytes cannot be made or written. Also throws what `out` throws.
// What was written stays in `out`. Returns what the package holds.
PackageSummary WritePackage(PackageOutput& out, std::vector<PackageEntry> entries,
                            const PackageOptions& options);

// The package appended to an open file at its current end position.
PackageSummary WritePackageToFile(File& file, std::vector<PackageEntry> entries,
                                  const PackageOptions& options);

// A new package file at `path` (replaced when it exists).
PackageSummary WritePackageFile(const std::string& path, std::vector<PackageEntry> entries,
                                const PackageOptions& options);

// The package as bytes in memory (for tests and small packages).
std::string PackageBytes(std::vector<PackageEntry> entries, const PackageOptions& options);

}  // namespace zipsetup
