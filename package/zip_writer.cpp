#include "package/zip_writer.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "package/entry_packer.h"
#include "package/ordered_work.h"
#include "package/zip_crypto.h"
#include "package/zip_extra.h"
#include "package/zip_names.h"
#include "package/zip_records.h"
#include "system/file.h"
#include "system/thread.h"

namespace zipsetup {

using namespace zip;

namespace {

constexpr size_t kBlock = 256 * 1024;
constexpr uint32_t kMax32 = 0xFFFFFFFFu;     // a size or offset from here on needs ZIP64
constexpr uint32_t kFolderAttribute = 0x10;  // FILE_ATTRIBUTE_DIRECTORY
constexpr uint16_t kVersionDefault = 20;     // deflate, folders, encryption
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kVersionZstd = 63;  // APPNOTE 6.3.7 names method 93
// What the compressed entries waiting to be written hold in memory at most,
// together; the rest waits in temporary files.
constexpr size_t kPackingMemory = 64 * 1024 * 1024;
// A 32-bit builder has 2 GiB of addresses, and a compressor at the highest
// levels takes about 100 MiB of them.
constexpr unsigned kMaxPackingThreads = sizeof(void*) == 4 ? 4 : 16;

// How many threads pack the entries.
unsigned PackingThreads(const PackageOptions& options, size_t entries) {
  unsigned threads = options.threads > 0 ? options.threads : ProcessorCount();
  threads = std::min(threads, kMaxPackingThreads);
  return static_cast<unsigned>(std::min<size_t>(threads, std::max<size_t>(entries, 1)));
}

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
      : output_(output), options_(options), block_(kBlock) {}

  // Writes `entry` with its content as `packed` holds it.
  void Entry(const PackageEntry& entry, PackedContent& packed);
  PackageSummary Finish();

 private:
  // The steps of one entry, in the order they are written.
  EntryRecord Describe(const PackageEntry& entry) const;
  void WriteLocalHeader(const EntryRecord& record);
  ZipCryptoKeys WriteEncryptionHeader(const PackageEntry& entry, const EntryRecord& record,
                                      uint32_t content_adler32);
  void WriteData(const PackageEntry& entry, PackedContent& packed, ZipCryptoKeys* keys);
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
  std::vector<unsigned char> block_;  // stored bytes on their way out, encrypted in place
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

void Writer::WriteData(const PackageEntry& entry, PackedContent& packed, ZipCryptoKeys* keys) {
  uint64_t sent = 0;
  auto send = [&](size_t count) {
    if (keys) keys->Encrypt(block_.data(), count);
    Write(block_.data(), count);
    sent += count;
  };
  if (packed.as_given) {
    for (size_t at = 0; at < entry.data.size(); at += kBlock) {
      const size_t count = std::min(kBlock, entry.data.size() - at);
      std::copy_n(reinterpret_cast<const unsigned char*>(entry.data.data()) + at, count,
                  block_.data());
      send(count);
    }
  } else if (packed.compressed) {
    SpillBuffer& bytes = *packed.compressed;
    bytes.Rewind().ThrowIfFailed();
    for (;;) {
      const size_t count = bytes.Read(block_.data(), kBlock).ValueOrThrow();
      if (count == 0) break;
      send(count);
    }
  } else {
    EntrySource& source = *packed.source;
    source.Rewind();
    for (;;) {
      const size_t count = source.Read(block_.data(), kBlock);
      if (count == 0) break;
      send(count);
    }
    // The header already went out with the first read's CRC and sizes.
    source.CheckSameAsFirst(packed.crc32, packed.unpacked_size);
  }
  if (sent != packed.stored_size) {
    throw PackEntryError(packed.source ? packed.source->Name() : entry.name,
                         "changed while it was packed");
  }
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

void Writer::Entry(const PackageEntry& entry, PackedContent& packed) {
  EntryRecord record = Describe(entry);
  const bool encrypt = (record.flags & kFlagEncrypted) != 0;
  record.method = packed.method;
  record.crc32 = packed.crc32;
  record.unpacked_size = packed.unpacked_size;
  record.packed_size = packed.stored_size + (encrypt ? kEncryptionHeaderSize : 0);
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
  if (encrypt) keys = WriteEncryptionHeader(entry, record, packed.content_adler32);
  if (!entry.folder) WriteData(entry, packed, keys ? &*keys : nullptr);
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
  const unsigned workers = PackingThreads(options, entries.size());
  // Two entries per worker in flight: one being packed, one ready to write.
  const size_t ahead = 2 * static_cast<size_t>(workers);
  const size_t keep_in_memory =
      options.keep_in_memory > 0 ? options.keep_in_memory : kPackingMemory / ahead;
  std::vector<std::unique_ptr<EntryPacker>> packers(workers);
  std::vector<PackedContent> packed(entries.size());
  OrderedWork work(entries.size(), workers, ahead, [&](unsigned worker, size_t index) {
    if (!packers[worker]) packers[worker] = std::make_unique<EntryPacker>(options, keep_in_memory);
    packed[index] = packers[worker]->Pack(entries[index]);
  });
  Writer writer(out, options);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (options.progress) options.progress(entries[i], i, entries.size());
    work.Take(i);
    writer.Entry(entries[i], packed[i]);
    packed[i] = PackedContent();  // its buffer and source file go now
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
