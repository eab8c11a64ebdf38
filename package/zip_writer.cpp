#include "package/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "package/zip_crypto.h"
#include "package/zip_extra.h"
#include "package/zip_names.h"
#include "package/zip_records.h"
#include "package/zstd_encoder.h"
#include "system/file.h"

namespace zipsetup {

using namespace zip;

namespace {

constexpr size_t kBlock = 256 * 1024;
constexpr size_t kKeepCompressed = 1024 * 1024;  // pass 1 keeps deflate output up to this
constexpr uint32_t kMax32 = 0xFFFFFFFFu;         // a size or offset from here on needs ZIP64
constexpr uint32_t kFolderAttribute = 0x10;      // FILE_ATTRIBUTE_DIRECTORY
constexpr uint16_t kVersionDefault = 20;         // deflate, folders, encryption
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kVersionZstd = 63;  // APPNOTE 6.3.7 names method 93

// The content of one entry, readable from its start again. Each read from
// the start keeps the CRC and size of what it gave, so a later read can be
// held against the first.
class Source {
 public:
  explicit Source(const PackageEntry& entry) : entry_(entry) {
    if (entry.content_at_read_for_testing) {
      memory_ = entry.content_at_read_for_testing(0);
    } else if (!entry.source_path.empty()) {
      try {
        file_ = File::Open(entry.source_path, File::Mode::kRead);
      } catch (const FileError& error) {
        throw PackEntryError(Name(), "cannot be opened: " + SystemErrorText(error.code()),
                             error.kind(), error.code());
      }
    }
  }
  // Who the entry is in messages: its source file, else its name.
  const std::string& Name() const {
    return entry_.source_path.empty() ? entry_.name : entry_.source_path;
  }
  void Rewind() {
    ++reads_;
    pos_ = 0;
    crc_ = 0;
    size_ = 0;
    if (entry_.content_at_read_for_testing) memory_ = entry_.content_at_read_for_testing(reads_);
    if (!file_.IsOpen()) return;
    if (const FileStatus moved = file_.Seek(0); !moved)
      throw PackEntryError(Name(), moved.failure());
  }
  // Up to `size` bytes; 0 at the end.
  size_t Read(unsigned char* buffer, size_t size) {
    size_t count = 0;
    if (file_.IsOpen()) {
      const FileResult<size_t> got = file_.Read(buffer, size);
      if (!got) throw PackEntryError(Name(), got.failure());
      count = got.value();
    } else {
      const std::string& bytes = entry_.content_at_read_for_testing ? memory_ : entry_.data;
      count = std::min(size, bytes.size() - pos_);
      std::copy_n(bytes.data() + pos_, count, buffer);
      pos_ += count;
    }
    crc_ = Crc32(crc_, buffer, count);
    size_ += count;
    return count;
  }
  // After a read to the end: throws when it gave other bytes than the first.
  void CheckSameAsFirst(uint32_t crc, uint64_t size) const {
    if (crc_ != crc || size_ != size) throw PackEntryError(Name(), "changed while it was packed");
  }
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

class Deflater {
 public:
  explicit Deflater(int level) {
    if (deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw FileError("deflate cannot start");
    }
  }
  ~Deflater() { deflateEnd(&zs_); }
  // Deflates the whole source, handing each output block to `sink`.
  template <typename Sink>
  void Run(Source& source, unsigned char* input, unsigned char* output, Sink&& sink) {
    deflateReset(&zs_);
    int flush = Z_NO_FLUSH;
    do {
      const size_t count = source.Read(input, kBlock);
      flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
      zs_.next_in = input;
      zs_.avail_in = static_cast<uInt>(count);
      do {
        zs_.next_out = output;
        zs_.avail_out = static_cast<uInt>(kBlock);
        deflate(&zs_, flush);
        sink(output, kBlock - zs_.avail_out);
      } while (zs_.avail_out == 0);
    } while (flush != Z_FINISH);
  }

 private:
  z_stream zs_{};
};

// SplitMix64's finalizer: every input bit reaches every output bit.
uint64_t Mix64(uint64_t value) {
  value += 0x9E3779B97F4A7C15ull;
  value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ull;
  value = (value ^ (value >> 27)) * 0x94D049BB133111EBull;
  return value ^ (value >> 31);
}

// FNV-1a over `bytes`, continuing from `hash`, mixed with their count.
uint64_t HashBytes(uint64_t hash, std::string_view bytes) {
  for (const char byte : bytes) hash = (hash ^ static_cast<unsigned char>(byte)) * 0x100000001B3ull;
  return Mix64(hash ^ bytes.size());
}

// What the measuring pass learnt of an entry's content: how it is stored.
struct StoredData {
  uint32_t content_adler32 = 0;  // a second checksum, for the encryption header's seed
  uint64_t size = 0;             // of the stored bytes (before encryption)
  std::string kept;              // the stored bytes when they were small enough to keep
  bool all_kept = false;         // `kept` holds them all
  bool as_given = false;         // a test entry: `data` is written as is under its method
};

// The method an entry is compressed with, unless it is forced or empty.
uint16_t CompressedMethod(PackageCompression compression) {
  switch (compression) {
    case PackageCompression::kStore:
      return kMethodStored;
    case PackageCompression::kDeflate:
      return kMethodDeflated;
    case PackageCompression::kZstd:
      break;
  }
  return kMethodZstd;
}

// Methods the writer compresses with itself; other forced ids are test data as is.
bool WrittenMethod(uint16_t method) {
  return method == kMethodStored || method == kMethodDeflated || method == kMethodZstd;
}

// One entry as its headers describe it: settled before its local header
// goes out, kept for its central header.
struct EntryRecord {
  std::string name;
  uint16_t flags = 0;
  uint16_t method = 0;
  uint16_t version_needed = kVersionDefault;
  uint16_t version_made_by = kVersionDefault;
  uint16_t dos_time = 0;
  uint16_t dos_date = 0;
  uint32_t crc32 = 0;
  uint32_t external_attributes = 0;
  uint64_t unpacked_size = 0;
  uint64_t packed_size = 0;  // with the encryption header
  uint64_t local_header_offset = 0;
  int64_t mtime = 0;
  bool zip64 = false;  // both headers hold its sizes in a ZIP64 field
  std::string central_extra;
};

// What an entry's extra block holds besides its timestamp.
struct ExtraParts {
  bool zip64_sizes = false;    // a ZIP64 field with both sizes
  bool zip64_offset = false;   // ... and with the local header's offset
  bool central_extra = false;  // the entry's own central extra, last
};

std::string ExtraBlock(const EntryRecord& record, ExtraParts parts) {
  std::string extra;
  if (parts.zip64_sizes || parts.zip64_offset) {
    Zip64Values values;
    if (parts.zip64_sizes) {
      values.unpacked_size = record.unpacked_size;
      values.packed_size = record.packed_size;
    }
    if (parts.zip64_offset) values.local_header_offset = record.local_header_offset;
    PutZip64Extra(extra, values);
  }
  // Times a 32-bit count of seconds cannot hold keep the DOS time alone.
  if (record.mtime >= INT32_MIN && record.mtime <= INT32_MAX) {
    PutTimestampExtra(extra, static_cast<int32_t>(record.mtime));
  }
  if (parts.central_extra) extra += record.central_extra;
  return extra;
}

// The name and the extra block follow a header: their sizes go into it.
uint16_t Size16(const std::string& bytes) { return static_cast<uint16_t>(bytes.size()); }

class Writer {
 public:
  Writer(PackageOutput& output, const PackageOptions& options)
      : output_(output),
        options_(options),
        method_(CompressedMethod(options.compression)),
        deflater_(options.compression == PackageCompression::kDeflate && options.level > 0
                      ? options.level
                      : kDeflateDefaultLevel),
        read_block_(kBlock),
        write_block_(kBlock) {}

  void Entry(const PackageEntry& entry);
  PackageSummary Finish();

 private:
  // The steps of one entry, in the order they are written.
  EntryRecord Describe(const PackageEntry& entry) const;
  StoredData Measure(const PackageEntry& entry, Source& source, EntryRecord& record);
  void MeasureAsGiven(const PackageEntry& entry, EntryRecord& record, StoredData& stored) const;
  void MeasureCompressed(Source& source, const EntryRecord& record, StoredData& stored);
  // Compresses the whole source under `record`'s method, handing each output
  // block to `sink`.
  template <typename Sink>
  void Compress(Source& source, const EntryRecord& record, Sink&& sink);
  void CompressZstd(Source& source, const EntryRecord& record, const ZstdEncoder::Sink& sink);
  void WriteLocalHeader(const EntryRecord& record);
  ZipCryptoKeys WriteEncryptionHeader(const PackageEntry& entry, const EntryRecord& record,
                                      uint32_t content_adler32);
  void WriteData(Source& source, const EntryRecord& record, const StoredData& stored,
                 ZipCryptoKeys* keys);
  void WriteDataDescriptor(const EntryRecord& record);
  // After the last entry.
  void WriteCentralHeader(const EntryRecord& record);
  void WriteEndRecords(uint64_t directory_offset, uint64_t directory_size);

  void Write(const std::string& bytes) { Write(bytes.data(), bytes.size()); }
  void Write(const void* data, size_t size) {
    output_.Write(data, size);
    position_ += size;
  }

  PackageOutput& output_;
  const PackageOptions& options_;
  const uint16_t method_;  // of every entry that compressing shrinks
  Deflater deflater_;
  std::unique_ptr<ZstdEncoder> zstd_;       // made for the first zstd entry
  std::vector<unsigned char> read_block_;   // what a source read gives
  std::vector<unsigned char> write_block_;  // deflate output, and kept bytes on their way out
  std::vector<EntryRecord> written_;
  uint64_t position_ = 0;
};

EntryRecord Writer::Describe(const PackageEntry& entry) const {
  EntryRecord record;
  record.name = entry.name;
  if (entry.folder && (record.name.empty() || record.name.back() != '/')) record.name += '/';
  record.mtime = entry.mtime;
  record.central_extra = entry.central_extra;
  UnixToDosTime(entry.mtime, record.dos_date, record.dos_time);
  record.external_attributes =
      entry.external_attributes.value_or(entry.folder ? kFolderAttribute : 0u);
  if (!IsAscii(record.name)) record.flags |= kFlagUtf8;
  if (!entry.folder && !options_.password.empty()) record.flags |= kFlagEncrypted;
  if (entry.data_descriptor) record.flags |= kFlagDataDescriptor;
  return record;
}

StoredData Writer::Measure(const PackageEntry& entry, Source& source, EntryRecord& record) {
  StoredData stored;
  stored.content_adler32 = static_cast<uint32_t>(adler32(0, nullptr, 0));
  if (entry.folder) return stored;
  stored.as_given = entry.method && !WrittenMethod(*entry.method);
  if (stored.as_given) {
    MeasureAsGiven(entry, record, stored);
    return stored;
  }
  // Plain pass: checksums. The compressing pass below reads the source again.
  for (;;) {
    const size_t count = source.Read(read_block_.data(), kBlock);
    if (count == 0) break;
    stored.content_adler32 = static_cast<uint32_t>(
        adler32(stored.content_adler32, read_block_.data(), static_cast<uInt>(count)));
  }
  record.crc32 = source.crc();
  record.unpacked_size = source.size();
  record.method = entry.method.value_or(record.unpacked_size > 0 ? method_ : kMethodStored);
  stored.all_kept = true;
  const bool try_compress = record.method != kMethodStored;
  if (try_compress) MeasureCompressed(source, record, stored);
  // A forced method stays; otherwise compress only where it shrinks.
  const bool use_compress = try_compress && (entry.method || stored.size < record.unpacked_size);
  if (!use_compress) {
    record.method = kMethodStored;
    stored.size = record.unpacked_size;
    stored.all_kept = false;
    stored.kept.clear();
  }
  return stored;
}

// A test entry under a method we do not write: its `data` is the stored bytes.
void Writer::MeasureAsGiven(const PackageEntry& entry, EntryRecord& record,
                            StoredData& stored) const {
  record.method = *entry.method;
  record.crc32 = Crc32(0, entry.data.data(), entry.data.size());
  record.unpacked_size = entry.data.size();
  stored.content_adler32 = static_cast<uint32_t>(
      adler32(stored.content_adler32, reinterpret_cast<const Bytef*>(entry.data.data()),
              static_cast<uInt>(entry.data.size())));
  stored.kept = entry.data;
  stored.size = entry.data.size();
}

template <typename Sink>
void Writer::Compress(Source& source, const EntryRecord& record, Sink&& sink) {
  if (record.method == kMethodZstd) {
    CompressZstd(source, record, sink);
  } else {
    deflater_.Run(source, read_block_.data(), write_block_.data(), sink);
  }
}

// A zstd frame records its content size up front: content of another size
// than the first read's is a changed file, found before the library fails.
void Writer::CompressZstd(Source& source, const EntryRecord& record,
                          const ZstdEncoder::Sink& sink) {
  if (!zstd_) {
    zstd_ = std::make_unique<ZstdEncoder>(options_.level > 0 ? options_.level : kZstdDefaultLevel);
  }
  zstd_->Begin(record.unpacked_size);
  uint64_t read = 0;
  for (;;) {
    const size_t count = source.Read(read_block_.data(), kBlock);
    read += count;
    if (read > record.unpacked_size || (count == 0 && read != record.unpacked_size)) {
      throw PackEntryError(source.Name(), "changed while it was packed");
    }
    zstd_->Feed(read_block_.data(), count, count == 0, write_block_.data(), kBlock, sink);
    if (count == 0) break;
  }
}

// Compresses the source once to learn the stored size, keeping the output
// while it is small enough.
void Writer::MeasureCompressed(Source& source, const EntryRecord& record, StoredData& stored) {
  source.Rewind();
  Compress(source, record, [&](unsigned char* bytes, size_t count) {
    stored.size += count;
    if (stored.all_kept && stored.kept.size() + count <= kKeepCompressed) {
      stored.kept.append(reinterpret_cast<const char*>(bytes), count);
    } else {
      stored.all_kept = false;
      stored.kept.clear();
    }
  });
  // What is kept was compressed from this read, not the first.
  source.CheckSameAsFirst(record.crc32, record.unpacked_size);
}

void Writer::WriteLocalHeader(const EntryRecord& record) {
  const std::string extra = ExtraBlock(record, {.zip64_sizes = record.zip64});
  LocalHeader header;
  header.version_needed = record.version_needed;
  header.flags = record.flags;
  header.method = record.method;
  header.dos_time = record.dos_time;
  header.dos_date = record.dos_date;
  header.crc32 = record.crc32;
  header.packed_size = record.zip64 ? kZip64Marker32 : static_cast<uint32_t>(record.packed_size);
  header.unpacked_size =
      record.zip64 ? kZip64Marker32 : static_cast<uint32_t>(record.unpacked_size);
  header.name_size = Size16(record.name);
  header.extra_size = Size16(extra);
  std::string bytes;
  PutLocalHeader(bytes, header);
  bytes += record.name;
  bytes += extra;
  Write(bytes);
}

ZipCryptoKeys Writer::WriteEncryptionHeader(const PackageEntry& entry, const EntryRecord& record,
                                            uint32_t content_adler32) {
  ZipCryptoKeys keys(options_.password);
  // Derived from the content, the name and the password, never from the
  // clock: the same folder gives the same package.
  uint64_t seed = HashBytes(0xCBF29CE484222325ull, options_.password);
  seed = HashBytes(seed, record.name);
  seed = Mix64(seed ^ record.crc32 ^ (static_cast<uint64_t>(content_adler32) << 32) ^
               Mix64(record.unpacked_size));
  unsigned char header[kEncryptionHeaderSize];
  for (size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i) {
    if (i % 8 == 0) seed = Mix64(seed);
    header[i] = static_cast<unsigned char>(seed >> (8 * (i % 8)));
  }
  // The check byte that the reader holds against the password.
  header[kEncryptionHeaderSize - 1] =
      static_cast<unsigned char>(entry.data_descriptor ? record.dos_time >> 8 : record.crc32 >> 24);
  keys.Encrypt(header, sizeof header);
  Write(header, sizeof header);
  return keys;
}

void Writer::WriteData(Source& source, const EntryRecord& record, const StoredData& stored,
                       ZipCryptoKeys* keys) {
  // `bytes` points into one of our own blocks: encrypt in place.
  uint64_t sent = 0;
  auto send = [&](unsigned char* bytes, size_t count) {
    if (keys) keys->Encrypt(bytes, count);
    Write(bytes, count);
    sent += count;
  };
  if (stored.all_kept || stored.as_given) {
    for (size_t at = 0; at < stored.kept.size(); at += kBlock) {
      const size_t count = std::min(kBlock, stored.kept.size() - at);
      std::copy_n(reinterpret_cast<const unsigned char*>(stored.kept.data()) + at, count,
                  write_block_.data());
      send(write_block_.data(), count);
    }
  } else {
    source.Rewind();
    if (record.method != kMethodStored) {
      Compress(source, record, send);
    } else {
      for (;;) {
        const size_t count = source.Read(read_block_.data(), kBlock);
        if (count == 0) break;
        send(read_block_.data(), count);
      }
    }
    // The header already went out with the first read's CRC and sizes.
    source.CheckSameAsFirst(record.crc32, record.unpacked_size);
  }
  if (sent != stored.size) throw PackEntryError(source.Name(), "changed while it was packed");
}

void Writer::WriteDataDescriptor(const EntryRecord& record) {
  DataDescriptor descriptor;
  descriptor.crc32 = record.crc32;
  descriptor.packed_size = record.packed_size;
  descriptor.unpacked_size = record.unpacked_size;
  descriptor.sizes_64_bit = record.zip64;
  std::string bytes;
  PutDataDescriptor(bytes, descriptor);
  Write(bytes);
}

void Writer::Entry(const PackageEntry& entry) {
  EntryRecord record = Describe(entry);
  const bool encrypt = (record.flags & kFlagEncrypted) != 0;
  // Pass 1: CRC, a second checksum for the header seed, and the stored size.
  Source source(entry);
  const StoredData stored = Measure(entry, source, record);
  record.packed_size = stored.size + (encrypt ? kEncryptionHeaderSize : 0);
  record.local_header_offset = position_;
  record.zip64 = options_.force_zip64 || record.unpacked_size >= kMax32 ||
                 record.packed_size >= kMax32 || record.local_header_offset >= kMax32;
  const uint16_t version = record.method == kMethodZstd ? kVersionZstd
                           : record.zip64               ? kVersionZip64
                                                        : kVersionDefault;
  record.version_needed = entry.version_needed.value_or(version);
  record.version_made_by = entry.version_made_by.value_or(record.version_needed);

  WriteLocalHeader(record);
  std::optional<ZipCryptoKeys> keys;
  if (encrypt) keys = WriteEncryptionHeader(entry, record, stored.content_adler32);
  // Pass 2: the data as decided, checked against pass 1.
  if (!entry.folder) WriteData(source, record, stored, keys ? &*keys : nullptr);
  if (entry.data_descriptor) WriteDataDescriptor(record);
  written_.push_back(std::move(record));
}

void Writer::WriteCentralHeader(const EntryRecord& record) {
  // The sizes go into the ZIP64 field as in the local header; the offset
  // only when it needs 64 bits (or ZIP64 is forced).
  const bool zip64_offset = options_.force_zip64 || record.local_header_offset >= kMax32;
  const std::string extra = ExtraBlock(
      record, {.zip64_sizes = record.zip64, .zip64_offset = zip64_offset, .central_extra = true});
  CentralHeader header;
  header.version_made_by = record.version_made_by;
  header.version_needed = record.version_needed;
  header.flags = record.flags;
  header.method = record.method;
  header.dos_time = record.dos_time;
  header.dos_date = record.dos_date;
  header.crc32 = record.crc32;
  header.packed_size = record.zip64 ? kZip64Marker32 : static_cast<uint32_t>(record.packed_size);
  header.unpacked_size =
      record.zip64 ? kZip64Marker32 : static_cast<uint32_t>(record.unpacked_size);
  header.name_size = Size16(record.name);
  header.extra_size = Size16(extra);
  header.external_attributes = record.external_attributes;
  header.local_header_offset =
      zip64_offset ? kZip64Marker32 : static_cast<uint32_t>(record.local_header_offset);
  std::string bytes;
  PutCentralHeader(bytes, header);
  bytes += record.name;
  bytes += extra;
  Write(bytes);
}

// The end record, behind the ZIP64 end record and its locator when a count,
// size or offset does not fit it (or ZIP64 is forced).
void Writer::WriteEndRecords(uint64_t directory_offset, uint64_t directory_size) {
  const uint64_t entries = written_.size();
  const bool zip64 = options_.force_zip64 || entries >= kZip64Marker16 ||
                     directory_size >= kMax32 || directory_offset >= kMax32;
  std::string bytes;
  if (zip64) {
    Zip64EndRecord zip64_end;
    zip64_end.record_size = kZip64EndRecordSize - 12;  // without the signature and this field
    zip64_end.version_made_by = kVersionZip64;
    zip64_end.version_needed = kVersionZip64;
    zip64_end.entries_on_disk = entries;
    zip64_end.entries = entries;
    zip64_end.directory_size = directory_size;
    zip64_end.directory_offset = directory_offset;
    PutZip64EndRecord(bytes, zip64_end);
    // Nothing of `bytes` is written yet: the ZIP64 end record starts at `position_`.
    PutZip64Locator(bytes, {.end_record_offset = position_, .disk_count = 1});
  }
  EndRecord end;
  end.entries_on_disk = zip64 ? kZip64Marker16 : static_cast<uint16_t>(entries);
  end.entries = end.entries_on_disk;
  end.directory_size = zip64 ? kZip64Marker32 : static_cast<uint32_t>(directory_size);
  end.directory_offset = zip64 ? kZip64Marker32 : static_cast<uint32_t>(directory_offset);
  PutEndRecord(bytes, end);
  Write(bytes);
}

PackageSummary Writer::Finish() {
  const uint64_t directory_offset = position_;
  PackageSummary summary;
  for (const EntryRecord& record : written_) {
    WriteCentralHeader(record);
    summary.content_bytes += record.unpacked_size;
    if (record.method != kMethodStored) ++summary.compressed_entries;
  }
  WriteEndRecords(directory_offset, position_ - directory_offset);
  summary.entries = written_.size();
  summary.package_bytes = position_;
  return summary;
}

class FileOutput : public PackageOutput {
 public:
  explicit FileOutput(File& file) : file_(file) {}
  void Write(const void* data, size_t size) override { file_.Write(data, size).ThrowIfFailed(); }

 private:
  File& file_;
};

class StringOutput : public PackageOutput {
 public:
  void Write(const void* data, size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
  }
  std::string bytes;
};

}  // namespace

PackageSummary WritePackage(PackageOutput& out, std::vector<PackageEntry> entries,
                            const PackageOptions& options) {
  for (PackageEntry& entry : entries) {
    if (entry.folder && (entry.name.empty() || entry.name.back() != '/')) entry.name += '/';
  }
  if (options.sort) {
    std::stable_sort(
        entries.begin(), entries.end(),
        [](const PackageEntry& left, const PackageEntry& right) { return left.name < right.name; });
  }
  Writer writer(out, options);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (options.progress) options.progress(entries[i], i, entries.size());
    writer.Entry(entries[i]);
  }
  return writer.Finish();
}

PackageSummary WritePackageToFile(File& file, std::vector<PackageEntry> entries,
                                  const PackageOptions& options) {
  FileOutput out(file);
  return WritePackage(out, std::move(entries), options);
}

PackageSummary WritePackageFile(const std::string& path, std::vector<PackageEntry> entries,
                                const PackageOptions& options) {
  PendingFile file(path, File::Mode::kCreateOrTruncate);
  const PackageSummary summary = WritePackageToFile(file.file(), std::move(entries), options);
  file.Commit();
  return summary;
}

std::string PackageBytes(std::vector<PackageEntry> entries, const PackageOptions& options) {
  StringOutput out;
  WritePackage(out, std::move(entries), options);
  return std::move(out.bytes);
}

}  // namespace zipsetup
