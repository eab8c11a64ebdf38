// Internal: the package writer's work on one entry's content before its
// headers go out: its checksums, the method it is stored with and, for a
// compressed entry, the compressed bytes themselves. One EntryPacker per
// thread: entries are packed on several at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/spill_buffer.h"
#include "package/zip_writer.h"
#include "system/file.h"

struct z_stream_s;

namespace zipsetup {

class ZstdEncoder;

// The content of one entry, readable from its start again. Each read from
// the start keeps the CRC and size of what it gave, so a later read can be
// held against the first.
class EntrySource {
 public:
  // Throws PackEntryError when the source file cannot be opened.
  explicit EntrySource(const PackageEntry& entry);
  // Who the entry is in messages: its source file, else its name.
  const std::string& Name() const {
    return entry_.source_path.empty() ? entry_.name : entry_.source_path;
  }
  // Starts a new read from the first byte. Throws PackEntryError.
  void Rewind();
  // Up to `size` bytes; 0 at the end. Throws PackEntryError.
  size_t Read(unsigned char* buffer, size_t size);
  // After a read to the end: throws PackEntryError when it gave other bytes
  // than the first.
  void CheckSameAsFirst(uint32_t crc, uint64_t size) const;
  uint32_t crc() const { return crc_; }
  uint64_t size() const { return size_; }

 private:
  const PackageEntry& entry_;
  File file_;
  std::string memory_;  // the current read's bytes, from content_at_read_for_testing
  size_t pos_ = 0;
  int reads_ = 0;
  uint32_t crc_ = 0;  // of this read so far
  uint64_t size_ = 0;
};

// What packing an entry's content decided and made.
struct PackedContent {
  uint16_t method = 0;
  uint32_t crc32 = 0;
  uint64_t unpacked_size = 0;
  uint32_t content_adler32 = 1;  // a second checksum, for the encryption header's seed
  uint64_t stored_size = 0;      // of the stored bytes (before encryption)
  bool as_given = false;         // a test entry: `data` is written as is under its method
  // A file's content, read again to write it stored; null for folders.
  std::unique_ptr<EntrySource> source;
  // The stored bytes of a compressed entry.
  std::optional<SpillBuffer> compressed;
};

class EntryPacker {
 public:
  // Compressed output of an entry beyond `keep_in_memory` bytes goes to a
  // temporary file. Throws FileError when deflate cannot start.
  EntryPacker(const PackageOptions& options, size_t keep_in_memory);
  ~EntryPacker();
  EntryPacker(const EntryPacker&) = delete;
  EntryPacker& operator=(const EntryPacker&) = delete;

  // Reads the entry once for its checksums and, unless it is stored, once
  // more to compress it; it is stored when that does not shrink it (unless
  // its method is forced). Throws PackEntryError when the source cannot be
  // read or changed between the reads, FileError when the compressed bytes
  // cannot be kept.
  PackedContent Pack(const PackageEntry& entry);

  size_t block_size() const { return read_block_.size(); }

 private:
  void Compress(EntrySource& source, PackedContent& packed);
  void Deflate(EntrySource& source, SpillBuffer& out);
  void CompressZstd(EntrySource& source, uint64_t size, SpillBuffer& out);

  const PackageOptions& options_;
  const uint16_t method_;  // of every entry that compressing shrinks
  const size_t keep_in_memory_;
  std::unique_ptr<z_stream_s> deflate_;
  std::unique_ptr<ZstdEncoder> zstd_;       // made for the first zstd entry
  std::vector<unsigned char> read_block_;   // what a source read gives
  std::vector<unsigned char> write_block_;  // compressed output on its way to the buffer
};

}  // namespace zipsetup
