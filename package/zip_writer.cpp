#include "package/zip_writer.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string_view>

#include "package/zip_crypto.h"
#include "package/zip_format.h"
#include "package/zip_names.h"
#include "system/file.h"

namespace zipsetup {

using namespace zip;

namespace {

constexpr size_t kBlock = 256 * 1024;
constexpr size_t kKeepCompressed = 1024 * 1024;  // pass 1 keeps deflate output up to this
constexpr uint32_t kMax32 = 0xFFFFFFFFu;

// The content of one entry, readable from its start again. Each read from
// the start keeps the CRC and size of what it gave, so a later read can be
// held against the first.
class Source {
 public:
  explicit Source(const PackageEntry& e) : entry_(e) {
    if (e.content_at_read) {
      memory_ = e.content_at_read(0);
    } else if (!e.source_path.empty()) {
      try {
        file_ = File::Open(e.source_path, File::Mode::kRead);
      } catch (const FileError& error) {
        throw PackEntryError(Name(), "cannot be opened: " + SystemErrorText(error.code()),
                             error.code());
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
    if (entry_.content_at_read) memory_ = entry_.content_at_read(reads_);
    if (file_.IsOpen() && !file_.Seek(0)) throw PackEntryError(Name(), file_.LastError());
  }
  // Up to `size` bytes; 0 at the end.
  size_t Read(unsigned char* buffer, size_t size) {
    size_t n = 0;
    if (file_.IsOpen()) {
      const int64_t got = file_.Read(buffer, size);
      if (got < 0) throw PackEntryError(Name(), file_.LastError());
      n = static_cast<size_t>(got);
    } else {
      const std::string& bytes = entry_.content_at_read ? memory_ : entry_.data;
      n = std::min(size, bytes.size() - pos_);
      std::copy_n(bytes.data() + pos_, n, buffer);
      pos_ += n;
    }
    crc_ = Crc32(crc_, buffer, n);
    size_ += n;
    return n;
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
  std::string memory_;  // the current read's bytes, from content_at_read
  size_t pos_ = 0;
  int reads_ = 0;
  uint32_t crc_ = 0;  // of this read so far
  uint64_t size_ = 0;
};

class Deflater {
 public:
  explicit Deflater(int level) {
    if (deflateInit2(&zs_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
      throw FileError("deflate cannot start", 0);
    }
  }
  ~Deflater() { deflateEnd(&zs_); }
  // Deflates the whole source, handing each output block to `sink`.
  template <typename Sink>
  void Run(Source& src, unsigned char* in, unsigned char* out, Sink&& sink) {
    deflateReset(&zs_);
    int flush = Z_NO_FLUSH;
    do {
      const size_t n = src.Read(in, kBlock);
      flush = n == 0 ? Z_FINISH : Z_NO_FLUSH;
      zs_.next_in = in;
      zs_.avail_in = static_cast<uInt>(n);
      do {
        zs_.next_out = out;
        zs_.avail_out = static_cast<uInt>(kBlock);
        deflate(&zs_, flush);
        sink(out, kBlock - zs_.avail_out);
      } while (zs_.avail_out == 0);
    } while (flush != Z_FINISH);
  }

 private:
  z_stream zs_{};
};

uint64_t Mix64(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t HashBytes(uint64_t h, std::string_view bytes) {
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
  return Mix64(h ^ bytes.size());
}

// What the measuring pass learnt of an entry's content.
struct Measured {
  uint32_t adler = 0;      // a second checksum, for the encryption header's seed
  uint64_t packed = 0;     // the stored size (before encryption)
  std::string compressed;  // the stored bytes when they were small enough to keep
  bool keep = false;       // `compressed` holds them all
  bool raw = false;        // a test entry: `data` is written as is under its method
};

struct Written {
  std::string name;
  uint16_t flags = 0, method = 0, version = 20, made_by = 20, dos_time = 0, dos_date = 0;
  uint32_t crc = 0, attributes = 0;
  uint64_t size = 0, packed = 0, offset = 0;
  int64_t mtime = 0;
  bool zip64 = false;
  std::string central_extra;
};

class Writer {
 public:
  Writer(PackageOutput& out, const PackageOptions& options)
      : out_(out), options_(options), deflater_(options.level), in_(kBlock), buf_(kBlock) {}

  void Put(const std::string& bytes) { Emit(bytes.data(), bytes.size()); }
  void Emit(const void* data, size_t size) {
    out_.Write(data, size);
    position_ += size;
  }

  void Entry(const PackageEntry& e);
  void Finish();

 private:
  // The steps of one entry, in the order they are written.
  Written Describe(const PackageEntry& e) const;
  Measured Measure(const PackageEntry& e, Source& src, Written& w);
  void PutLocalHeader(const Written& w);
  ZipCryptoKeys PutEncryptionHeader(const PackageEntry& e, const Written& w, uint32_t adler);
  void PutData(Source& src, const Written& w, const Measured& m, ZipCryptoKeys* keys);
  void PutDataDescriptor(const Written& w);
  std::string Extra(const Written& w, bool central, bool want_size, bool want_offset) const;

  PackageOutput& out_;
  const PackageOptions& options_;
  Deflater deflater_;
  std::vector<unsigned char> in_, buf_;
  std::vector<Written> done_;
  uint64_t position_ = 0;
};

std::string Writer::Extra(const Written& w, bool central, bool want_size, bool want_offset) const {
  std::string x;
  if (w.zip64) {
    std::string f;
    if (want_size) {
      Put64(f, w.size);
      Put64(f, w.packed);
    }
    if (want_offset) Put64(f, w.offset);
    if (!f.empty() || !central) {
      Put16(x, kExtraZip64);
      Put16(x, static_cast<uint16_t>(f.size()));
      x += f;
    }
  }
  if (w.mtime >= INT32_MIN && w.mtime <= INT32_MAX) {
    Put16(x, kExtraTimestamp);
    Put16(x, 5);
    x.push_back(1);  // modification time present
    Put32(x, static_cast<uint32_t>(static_cast<int32_t>(w.mtime)));
  }
  if (central) x += w.central_extra;
  return x;
}

Written Writer::Describe(const PackageEntry& e) const {
  Written w;
  w.name = e.name;
  if (e.folder && (w.name.empty() || w.name.back() != '/')) w.name += '/';
  w.mtime = e.mtime;
  w.central_extra = e.central_extra;
  UnixToDosTime(e.mtime, w.dos_date, w.dos_time);
  w.attributes = e.external_attributes.value_or(e.folder ? 0x10u : 0u);
  if (!IsAscii(w.name)) w.flags |= kFlagUtf8;
  if (!e.folder && !options_.password.empty()) w.flags |= kFlagEncrypted;
  if (e.data_descriptor) w.flags |= kFlagDataDescriptor;
  return w;
}

Measured Writer::Measure(const PackageEntry& e, Source& src, Written& w) {
  Measured m;
  m.adler = static_cast<uint32_t>(adler32(0, nullptr, 0));
  if (e.folder) return m;
  m.raw = e.method && *e.method != kMethodStored && *e.method != kMethodDeflated;
  if (m.raw) {
    w.method = *e.method;
    w.crc = Crc32(0, e.data.data(), e.data.size());
    w.size = e.data.size();
    m.adler = static_cast<uint32_t>(adler32(m.adler, reinterpret_cast<const Bytef*>(e.data.data()),
                                            static_cast<uInt>(e.data.size())));
    m.compressed = e.data;
    m.packed = e.data.size();
    return m;
  }
  // Plain pass: checksums. The deflate pass below reads the source again.
  for (;;) {
    const size_t n = src.Read(in_.data(), kBlock);
    if (n == 0) break;
    m.adler = static_cast<uint32_t>(adler32(m.adler, in_.data(), static_cast<uInt>(n)));
  }
  w.crc = src.crc();
  w.size = src.size();
  const bool try_deflate = e.method ? *e.method == kMethodDeflated : w.size > 0;
  m.keep = true;
  if (try_deflate) {
    src.Rewind();
    deflater_.Run(src, in_.data(), buf_.data(), [&](unsigned char* p, size_t n) {
      m.packed += n;
      if (m.keep && m.compressed.size() + n <= kKeepCompressed) {
        m.compressed.append(reinterpret_cast<const char*>(p), n);
      } else {
        m.keep = false;
        m.compressed.clear();
      }
    });
    // What is kept was deflated from this read, not the first.
    src.CheckSameAsFirst(w.crc, w.size);
  }
  const bool use_deflate = try_deflate && (e.method || m.packed < w.size);
  w.method = use_deflate ? kMethodDeflated : kMethodStored;
  if (!use_deflate) {
    m.packed = w.size;
    m.keep = false;
    m.compressed.clear();
  }
  return m;
}

void Writer::PutLocalHeader(const Written& w) {
  std::string h;
  Put32(h, kLocalHeaderSig);
  Put16(h, w.version);
  Put16(h, w.flags);
  Put16(h, w.method);
  Put16(h, w.dos_time);
  Put16(h, w.dos_date);
  Put32(h, w.crc);
  Put32(h, w.zip64 ? kMax32 : static_cast<uint32_t>(w.packed));
  Put32(h, w.zip64 ? kMax32 : static_cast<uint32_t>(w.size));
  const std::string extra = Extra(w, false, true, false);
  Put16(h, static_cast<uint16_t>(w.name.size()));
  Put16(h, static_cast<uint16_t>(extra.size()));
  h += w.name;
  h += extra;
  Put(h);
}

ZipCryptoKeys Writer::PutEncryptionHeader(const PackageEntry& e, const Written& w, uint32_t adler) {
  ZipCryptoKeys keys(options_.password);
  // Derived from the content, the name and the password, never from the
  // clock: the same folder gives the same package.
  uint64_t seed = HashBytes(0xCBF29CE484222325ull, options_.password);
  seed = HashBytes(seed, w.name);
  seed = Mix64(seed ^ w.crc ^ (static_cast<uint64_t>(adler) << 32) ^ Mix64(w.size));
  unsigned char header[kEncryptionHeaderSize];
  for (size_t i = 0; i + 1 < kEncryptionHeaderSize; ++i) {
    if (i % 8 == 0) seed = Mix64(seed);
    header[i] = static_cast<unsigned char>(seed >> (8 * (i % 8)));
  }
  header[kEncryptionHeaderSize - 1] =
      static_cast<unsigned char>(e.data_descriptor ? w.dos_time >> 8 : w.crc >> 24);
  keys.Encrypt(header, sizeof header);
  Emit(header, sizeof header);
  return keys;
}

void Writer::PutData(Source& src, const Written& w, const Measured& m, ZipCryptoKeys* keys) {
  // `p` points into one of our own buffers: encrypt in place.
  uint64_t sent = 0;
  auto emit = [&](unsigned char* p, size_t n) {
    if (keys) keys->Encrypt(p, n);
    Emit(p, n);
    sent += n;
  };
  if (m.keep || m.raw) {
    for (size_t i = 0; i < m.compressed.size(); i += kBlock) {
      const size_t n = std::min(kBlock, m.compressed.size() - i);
      std::copy_n(reinterpret_cast<const unsigned char*>(m.compressed.data()) + i, n, buf_.data());
      emit(buf_.data(), n);
    }
  } else {
    src.Rewind();
    if (w.method == kMethodDeflated) {
      deflater_.Run(src, in_.data(), buf_.data(), emit);
    } else {
      for (;;) {
        const size_t n = src.Read(in_.data(), kBlock);
        if (n == 0) break;
        emit(in_.data(), n);
      }
    }
    // The header already went out with the first read's CRC and sizes.
    src.CheckSameAsFirst(w.crc, w.size);
  }
  if (sent != m.packed) throw PackEntryError(src.Name(), "changed while it was packed");
}

void Writer::PutDataDescriptor(const Written& w) {
  std::string d;
  Put32(d, 0x08074b50);
  Put32(d, w.crc);
  if (w.zip64) {
    Put64(d, w.packed);
    Put64(d, w.size);
  } else {
    Put32(d, static_cast<uint32_t>(w.packed));
    Put32(d, static_cast<uint32_t>(w.size));
  }
  Put(d);
}

void Writer::Entry(const PackageEntry& e) {
  Written w = Describe(e);
  const bool encrypt = (w.flags & kFlagEncrypted) != 0;
  // Pass 1: CRC, a second checksum for the header seed, and the stored size.
  Source src(e);
  const Measured m = Measure(e, src, w);
  w.packed = m.packed + (encrypt ? kEncryptionHeaderSize : 0);
  w.offset = position_;
  w.zip64 = options_.force_zip64 || w.size >= kMax32 || w.packed >= kMax32 || w.offset >= kMax32;
  w.version = e.version_needed.value_or(w.zip64 ? 45 : 20);
  w.made_by = e.version_made_by.value_or(w.version);

  PutLocalHeader(w);
  std::optional<ZipCryptoKeys> keys;
  if (encrypt) keys = PutEncryptionHeader(e, w, m.adler);
  // Pass 2: the data as decided, checked against pass 1.
  if (!e.folder) PutData(src, w, m, keys ? &*keys : nullptr);
  if (e.data_descriptor) PutDataDescriptor(w);
  done_.push_back(std::move(w));
}

void Writer::Finish() {
  const uint64_t directory_offset = position_;
  for (const Written& w : done_) {
    const bool big_size = w.zip64;
    const bool big_offset = options_.force_zip64 || w.offset >= kMax32;
    std::string h;
    Put32(h, kCentralHeaderSig);
    Put16(h, w.made_by);
    Put16(h, w.version);
    Put16(h, w.flags);
    Put16(h, w.method);
    Put16(h, w.dos_time);
    Put16(h, w.dos_date);
    Put32(h, w.crc);
    Put32(h, big_size ? kMax32 : static_cast<uint32_t>(w.packed));
    Put32(h, big_size ? kMax32 : static_cast<uint32_t>(w.size));
    const std::string extra = Extra(w, true, big_size, big_offset);
    Put16(h, static_cast<uint16_t>(w.name.size()));
    Put16(h, static_cast<uint16_t>(extra.size()));
    Put16(h, 0);  // comment
    Put16(h, 0);  // disk
    Put16(h, 0);  // internal attributes
    Put32(h, w.attributes);
    Put32(h, big_offset ? kMax32 : static_cast<uint32_t>(w.offset));
    h += w.name;
    h += extra;
    Put(h);
  }
  const uint64_t directory_size = position_ - directory_offset;
  const uint64_t count = done_.size();
  const bool zip64 = options_.force_zip64 || count >= 0xFFFF || directory_size >= kMax32 ||
                     directory_offset >= kMax32;
  std::string t;
  if (zip64) {
    const uint64_t z_at = position_;
    Put32(t, kZip64EndSig);
    Put64(t, kZip64EndSize - 12);
    Put16(t, 45);
    Put16(t, 45);
    Put32(t, 0);
    Put32(t, 0);
    Put64(t, count);
    Put64(t, count);
    Put64(t, directory_size);
    Put64(t, directory_offset);
    Put32(t, kZip64LocatorSig);
    Put32(t, 0);
    Put64(t, z_at);
    Put32(t, 1);
  }
  Put32(t, kEndSig);
  Put16(t, 0);
  Put16(t, 0);
  const uint16_t n16 = zip64 ? 0xFFFF : static_cast<uint16_t>(count);
  Put16(t, n16);
  Put16(t, n16);
  Put32(t, zip64 ? kMax32 : static_cast<uint32_t>(directory_size));
  Put32(t, zip64 ? kMax32 : static_cast<uint32_t>(directory_offset));
  Put16(t, 0);  // comment
  Put(t);
}

class FileOutput : public PackageOutput {
 public:
  explicit FileOutput(File& f) : f_(f) {}
  void Write(const void* data, size_t size) override {
    if (!f_.Write(data, size)) throw f_.Failure();
  }

 private:
  File& f_;
};

class StringOutput : public PackageOutput {
 public:
  void Write(const void* data, size_t size) override {
    bytes.append(static_cast<const char*>(data), size);
  }
  std::string bytes;
};

}  // namespace

void WritePackage(PackageOutput& out, std::vector<PackageEntry> entries,
                  const PackageOptions& options) {
  for (PackageEntry& e : entries) {
    if (e.folder && (e.name.empty() || e.name.back() != '/')) e.name += '/';
  }
  if (options.sort) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const PackageEntry& a, const PackageEntry& b) { return a.name < b.name; });
  }
  Writer writer(out, options);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (options.progress) options.progress(entries[i], i, entries.size());
    writer.Entry(entries[i]);
  }
  writer.Finish();
}

void WritePackageToFile(File& file, std::vector<PackageEntry> entries,
                        const PackageOptions& options) {
  FileOutput out(file);
  WritePackage(out, std::move(entries), options);
}

void WritePackageFile(const std::string& path, std::vector<PackageEntry> entries,
                      const PackageOptions& options) {
  PendingFile file(path, File::Mode::kCreateOrTruncate);
  WritePackageToFile(file.file(), std::move(entries), options);
  file.Commit();
}

std::string PackageBytes(std::vector<PackageEntry> entries, const PackageOptions& options) {
  StringOutput out;
  WritePackage(out, std::move(entries), options);
  return std::move(out.bytes);
}

}  // namespace zipsetup
