#include "package/item_decoder.h"

#include <algorithm>
#include <utility>

#include "package/zip_directory.h"
#include "package/zip_format.h"
#include "system/file.h"

namespace zipsetup {

using namespace zip;

namespace {

constexpr size_t kInputBlock = 256 * 1024;
constexpr size_t kOutputBlock = 256 * 1024;

const ItemProblem kDataError{ItemFailure::kDataError, {}};

int WholePercent(int64_t written, int64_t size) {
  if (written >= size) return 100;
  if (size <= INT64_MAX / 100) return static_cast<int>(written * 100 / size);
  return static_cast<int>(written / (size / 100));
}

// Where an item's stored data lies in the file.
struct DataSpan {
  int64_t at = 0;
  int64_t size = 0;
};

// Items of a version or method we do not read fail before anything is read.
std::optional<ItemProblem> UnsupportedKind(const ArchiveItem& item) {
  if ((item.version_needed & 0xFF) > 63) return ItemProblem{ItemFailure::kUnsupportedVersion, {}};
  if ((item.flags & kFlagStrongEncryption) ||
      (item.method != kMethodStored && item.method != kMethodDeflated)) {
    return ItemProblem{ItemFailure::kUnsupportedMethod, {}};
  }
  return std::nullopt;
}

// The data behind the local header, which must lie before the central
// directory: nothing is read past what the archive holds.
std::optional<DataSpan> LocateData(File& file, const ArchiveDirectory& dir,
                                   const ArchiveItem& item) {
  unsigned char local[kLocalHeaderSize];
  const int64_t local_at = dir.base + item.local_header_offset;
  if (!file.ReadAt(local_at, local, sizeof local) || Get32(local) != kLocalHeaderSig) {
    return std::nullopt;
  }
  const int64_t at =
      local_at + static_cast<int64_t>(kLocalHeaderSize) + Get16(local + 26) + Get16(local + 28);
  if (at > dir.directory_start || item.packed_size > dir.directory_start - at) return std::nullopt;
  return DataSpan{at, item.packed_size};
}

// Decrypts the 12-byte encryption header, leaving `keys` ready for the data,
// and checks its last byte against the CRC's high byte (the DOS time's with a
// data descriptor). Moves `span` past the header.
std::optional<ItemProblem> OpenEncryption(File& file, const ArchiveItem& item, DataSpan& span,
                                          ZipCryptoKeys& keys) {
  unsigned char header[kEncryptionHeaderSize];
  if (span.size < static_cast<int64_t>(sizeof header) ||
      !file.ReadAt(span.at, header, sizeof header)) {
    return kDataError;
  }
  keys.Decrypt(header, sizeof header);
  const auto check = static_cast<unsigned char>(
      (item.flags & kFlagDataDescriptor) ? item.dos_time >> 8 : item.crc32 >> 24);
  if (header[kEncryptionHeaderSize - 1] != check) {
    return ItemProblem{ItemFailure::kWrongPassword, {}};
  }
  span.at += static_cast<int64_t>(sizeof header);
  span.size -= static_cast<int64_t>(sizeof header);
  return std::nullopt;
}

// The stored bytes of an item, block by block, decrypted. For a large
// encrypted item the helper thread reads and decrypts the next block while
// the caller inflates and writes this one: decryption is one serial chain
// per byte and the slowest step.
class BlockSource {
 public:
  BlockSource(File& file, DataSpan span, ZipCryptoKeys* keys, BlockWorker& worker,
              std::vector<unsigned char>& current, std::vector<unsigned char>& next)
      : file_(file),
        span_(span),
        keys_(keys),
        worker_(worker),
        pipelined_(keys && span.size > static_cast<int64_t>(2 * kInputBlock)) {
    if (current.empty()) current.resize(kInputBlock);
    if (pipelined_ && next.empty()) next.resize(kInputBlock);
    current_ = current.data();
    next_ = pipelined_ ? next.data() : nullptr;
  }
  ~BlockSource() {
    if (posted_) worker_.Wait();  // no job may outlive the buffers it writes
  }
  BlockSource(const BlockSource&) = delete;
  BlockSource& operator=(const BlockSource&) = delete;

  // The next block (`size` 0 at the end); false when it cannot be read.
  bool Next(const unsigned char*& data, size_t& size) {
    if (posted_) {
      worker_.Wait();
      posted_ = false;
      if (!next_ok_) return false;
      std::swap(current_, next_);
      current_size_ = next_size_;
    } else if (span_.size > 0) {
      const int64_t from = Take(current_size_);
      if (!Prepare(current_, current_size_, from)) return false;
    } else {
      current_size_ = 0;
    }
    if (pipelined_ && span_.size > 0) {
      const int64_t from = Take(next_size_);
      worker_.Post([this, from] { next_ok_ = Prepare(next_, next_size_, from); });
      posted_ = true;
    }
    data = current_;
    size = current_size_;
    return true;
  }

 private:
  int64_t Take(size_t& size) {
    size = static_cast<size_t>(std::min<int64_t>(span_.size, kInputBlock));
    const int64_t from = span_.at;
    span_.at += static_cast<int64_t>(size);
    span_.size -= static_cast<int64_t>(size);
    return from;
  }
  bool Prepare(unsigned char* buffer, size_t size, int64_t from) {
    if (!file_.ReadAt(from, buffer, size)) return false;
    if (keys_) keys_->Decrypt(buffer, size);
    return true;
  }

  File& file_;
  DataSpan span_;
  ZipCryptoKeys* keys_;
  BlockWorker& worker_;
  const bool pipelined_;
  unsigned char* current_ = nullptr;
  unsigned char* next_ = nullptr;
  size_t current_size_ = 0;
  size_t next_size_ = 0;
  bool posted_ = false;
  bool next_ok_ = true;
};

// Takes an item's content as it is produced: never more than its recorded
// size, the CRC kept, the sink fed, progress reported when the whole
// percentage changes.
class ItemOutput {
 public:
  ItemOutput(const ArchiveItem& item, ItemSink& sink, const ItemProgress& progress)
      : item_(item), sink_(sink), progress_(progress) {}

  // False to stop; problem() then says why.
  bool Take(const unsigned char* data, size_t size) {
    if (size == 0) return true;
    if (static_cast<int64_t>(size) > item_.unpacked_size - written_) return Stop(kDataError);
    crc_ = Crc32(crc_, data, size);
    if (!sink_.Write(data, size)) return Stop({ItemFailure::kCannotWrite, sink_.Error()});
    written_ += static_cast<int64_t>(size);
    const int percent = WholePercent(written_, item_.unpacked_size);
    if (progress_ && percent != reported_) {
      reported_ = percent;
      bool abort = false;
      progress_(percent, abort);
      if (abort) return Stop({ItemFailure::kAborted, {}});
    }
    return true;
  }

  // The whole content arrived: its size and its CRC must be the recorded ones.
  std::optional<ItemProblem> Finish() const {
    if (written_ != item_.unpacked_size) return kDataError;
    if (crc_ != item_.crc32) return ItemProblem{ItemFailure::kCrcMismatch, {}};
    return std::nullopt;
  }

  const std::optional<ItemProblem>& problem() const { return problem_; }

 private:
  bool Stop(ItemProblem problem) {
    problem_ = std::move(problem);
    return false;
  }

  const ArchiveItem& item_;
  ItemSink& sink_;
  const ItemProgress& progress_;
  int64_t written_ = 0;
  uint32_t crc_ = 0;
  int reported_ = 0;
  std::optional<ItemProblem> problem_;
};

// Stored data: the blocks are the content.
bool Copy(BlockSource& source, ItemOutput& output) {
  for (;;) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!source.Next(data, size)) return false;
    if (size == 0) return true;
    if (!output.Take(data, size)) return false;
  }
}

// Deflated data: inflated until the stream ends. False on damaged data, or
// when the data runs out first.
bool Inflate(z_stream& zs, std::vector<unsigned char>& out, BlockSource& source,
             ItemOutput& output) {
  if (out.empty()) out.resize(kOutputBlock);
  for (;;) {
    const unsigned char* data = nullptr;
    size_t size = 0;
    if (!source.Next(data, size) || size == 0) return false;
    zs.next_in = const_cast<unsigned char*>(data);
    zs.avail_in = static_cast<uInt>(size);
    do {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      const int rc = inflate(&zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) return false;  // Z_BUF_ERROR: no progress
      if (!output.Take(out.data(), out.size() - zs.avail_out)) return false;
      if (rc == Z_STREAM_END) return true;
    } while (zs.avail_in > 0 || zs.avail_out == 0);
  }
}

}  // namespace

bool FileSink::Write(const unsigned char* data, size_t size) { return file_.Write(data, size); }

std::string FileSink::Error() const { return file_.LastError(); }

ItemDecoder::ItemDecoder() { inflate_ready_ = inflateInit2(&zs_, -MAX_WBITS) == Z_OK; }

ItemDecoder::~ItemDecoder() {
  if (inflate_ready_) inflateEnd(&zs_);
}

std::optional<ItemProblem> ItemDecoder::Decode(File& file, const ArchiveDirectory& dir,
                                               const ArchiveItem& item, const ZipCryptoKeys& keys,
                                               ItemSink& sink, const ItemProgress& progress) {
  if (auto problem = UnsupportedKind(item)) return problem;
  std::optional<DataSpan> span = LocateData(file, dir, item);
  if (!span) return kDataError;
  ZipCryptoKeys item_keys = keys;
  const bool encrypted = (item.flags & kFlagEncrypted) != 0;
  if (encrypted) {
    if (auto problem = OpenEncryption(file, item, *span, item_keys)) return problem;
  }
  const bool deflated = item.method == kMethodDeflated;
  if (!deflated && span->size != item.unpacked_size) return kDataError;
  if (deflated && (!inflate_ready_ || inflateReset(&zs_) != Z_OK)) return kDataError;

  ItemOutput output(item, sink, progress);
  BlockSource source(file, *span, encrypted ? &item_keys : nullptr, worker_, in_, in_next_);
  // An empty deflated entry may carry no deflate data at all.
  const bool empty = deflated && span->size == 0 && item.unpacked_size == 0;
  const bool ok = empty || (deflated ? Inflate(zs_, out_, source, output) : Copy(source, output));
  if (!ok) return output.problem() ? output.problem() : kDataError;
  return output.Finish();
}

}  // namespace zipsetup
