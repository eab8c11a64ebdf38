#include "package/entry_packer.h"

#include <zlib.h>

#include <algorithm>

#include "package/zip_crypto.h"
#include "package/zip_records.h"
#include "package/zstd_encoder.h"

namespace zipsetup {

using namespace zip;

namespace {

constexpr size_t kBlock = 256 * 1024;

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

uint32_t Adler32(uint32_t adler, const void* data, size_t size) {
  return static_cast<uint32_t>(
      adler32(adler, static_cast<const Bytef*>(data), static_cast<uInt>(size)));
}

}  // namespace

EntrySource::EntrySource(const PackageEntry& entry) : entry_(entry) {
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

void EntrySource::Rewind() {
  ++reads_;
  pos_ = 0;
  crc_ = 0;
  size_ = 0;
  if (entry_.content_at_read_for_testing) memory_ = entry_.content_at_read_for_testing(reads_);
  if (!file_.IsOpen()) return;
  if (const FileStatus moved = file_.Seek(0); !moved) throw PackEntryError(Name(), moved.failure());
}

size_t EntrySource::Read(unsigned char* buffer, size_t size) {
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

void EntrySource::CheckSameAsFirst(uint32_t crc, uint64_t size) const {
  if (crc_ != crc || size_ != size) throw PackEntryError(Name(), "changed while it was packed");
}

EntryPacker::EntryPacker(const PackageOptions& options, size_t keep_in_memory)
    : options_(options),
      method_(CompressedMethod(options.compression)),
      keep_in_memory_(keep_in_memory),
      deflate_(std::make_unique<z_stream_s>()),
      read_block_(kBlock),
      write_block_(kBlock) {
  const int level = options.compression == PackageCompression::kDeflate && options.level > 0
                        ? options.level
                        : kDeflateDefaultLevel;
  if (deflateInit2(deflate_.get(), level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw FileError("deflate cannot start");
  }
}

EntryPacker::~EntryPacker() { deflateEnd(deflate_.get()); }

PackedContent EntryPacker::Pack(const PackageEntry& entry) {
  PackedContent packed;
  packed.content_adler32 = Adler32(0, nullptr, 0);
  if (entry.folder) return packed;
  packed.as_given = entry.method && !WrittenMethod(*entry.method);
  if (packed.as_given) {
    packed.method = *entry.method;
    packed.crc32 = Crc32(0, entry.data.data(), entry.data.size());
    packed.unpacked_size = entry.data.size();
    packed.content_adler32 = Adler32(packed.content_adler32, entry.data.data(), entry.data.size());
    packed.stored_size = entry.data.size();
    return packed;
  }
  packed.source = std::make_unique<EntrySource>(entry);
  EntrySource& source = *packed.source;
  // Plain pass: checksums. The compressing pass reads the source again.
  for (;;) {
    const size_t count = source.Read(read_block_.data(), kBlock);
    if (count == 0) break;
    packed.content_adler32 = Adler32(packed.content_adler32, read_block_.data(), count);
  }
  packed.crc32 = source.crc();
  packed.unpacked_size = source.size();
  packed.method = entry.method.value_or(packed.unpacked_size > 0 ? method_ : kMethodStored);
  if (packed.method != kMethodStored) {
    Compress(source, packed);
    // A forced method stays; otherwise compress only where it shrinks.
    if (entry.method || packed.compressed->size() < packed.unpacked_size) {
      packed.stored_size = packed.compressed->size();
      return packed;
    }
    packed.compressed.reset();
    packed.method = kMethodStored;
  }
  packed.stored_size = packed.unpacked_size;
  return packed;
}

void EntryPacker::Compress(EntrySource& source, PackedContent& packed) {
  source.Rewind();
  packed.compressed.emplace(keep_in_memory_);
  if (packed.method == kMethodZstd) {
    CompressZstd(source, packed.unpacked_size, *packed.compressed);
  } else {
    Deflate(source, *packed.compressed);
  }
  // What is kept was compressed from this read, not the first.
  source.CheckSameAsFirst(packed.crc32, packed.unpacked_size);
}

void EntryPacker::Deflate(EntrySource& source, SpillBuffer& out) {
  z_stream& zs = *deflate_;
  deflateReset(&zs);
  int flush = Z_NO_FLUSH;
  do {
    const size_t count = source.Read(read_block_.data(), kBlock);
    flush = count == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = read_block_.data();
    zs.avail_in = static_cast<uInt>(count);
    do {
      zs.next_out = write_block_.data();
      zs.avail_out = static_cast<uInt>(kBlock);
      deflate(&zs, flush);
      out.Append(write_block_.data(), kBlock - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
}

// A zstd frame records its content size up front: content of another size
// than the first read's is a changed file, found before the library fails.
void EntryPacker::CompressZstd(EntrySource& source, uint64_t size, SpillBuffer& out) {
  if (!zstd_) {
    zstd_ = std::make_unique<ZstdEncoder>(options_.level > 0 ? options_.level : kZstdDefaultLevel);
  }
  zstd_->Begin(size);
  uint64_t read = 0;
  const ZstdEncoder::Sink sink = [&](unsigned char* bytes, size_t count) {
    out.Append(bytes, count);
  };
  for (;;) {
    const size_t count = source.Read(read_block_.data(), kBlock);
    read += count;
    if (read > size || (count == 0 && read != size)) {
      throw PackEntryError(source.Name(), "changed while it was packed");
    }
    zstd_->Feed(read_block_.data(), count, count == 0, write_block_.data(), kBlock, sink);
    if (count == 0) break;
  }
}

}  // namespace zipsetup
