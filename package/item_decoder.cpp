#include "package/item_decoder.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>

#include "package/zip_directory.h"
#include "package/zip_records.h"
#include "system/file.h"

namespace zipsetup {

using namespace zip;

namespace {

// Blocks of stored data: small enough that a lane takes turns among its
// items often, large enough that reading stays cheap.
constexpr size_t kInputBlock = 64 * 1024;
// A zstd decoder keeps its window for the next frame: after an item larger
// than this it is let go, so the window's memory does not stay claimed.
constexpr int64_t kKeepDecoderUpTo = 1024 * 1024;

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
      (item.method != kMethodStored && item.method != kMethodDeflated &&
       item.method != kMethodZstd)) {
    return ItemProblem{ItemFailure::kUnsupportedMethod, {}};
  }
  return std::nullopt;
}

// The data behind the local header, which must lie before the central
// directory: nothing is read past what the archive holds. Nothing, too, when
// the local header names another file than the central directory: readers
// that trust one of the two would install a file other than the one listed.
std::optional<DataSpan> LocateData(File& file, const ArchiveDirectory& dir,
                                   const ArchiveItem& item) {
  unsigned char bytes[kLocalHeaderSize];
  const int64_t local_at = dir.base + item.local_header_offset;
  if (!file.ReadAt(local_at, bytes, sizeof bytes)) return std::nullopt;
  const std::optional<LocalHeader> local = ReadLocalHeader(bytes);
  if (!local || local->name_size != item.raw_name_size) return std::nullopt;
  std::string name(local->name_size, '\0');
  const int64_t name_at = local_at + static_cast<int64_t>(kLocalHeaderSize);
  if (name_at + local->name_size > dir.directory_start ||
      (!name.empty() && !file.ReadAt(name_at, name.data(), name.size())) ||
      Crc32(0, name.data(), name.size()) != item.raw_name_crc) {
    return std::nullopt;
  }
  // Its name and extra field may differ from the central header's: only its
  // own sizes say where the data starts.
  const int64_t at =
      local_at + static_cast<int64_t>(kLocalHeaderSize) + local->name_size + local->extra_size;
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

}  // namespace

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
    if (const FileStatus written = sink_.Write(data, size); !written) {
      return Stop({ItemFailure::kCannotWrite, written.failure().text, written.failure().kind});
    }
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

FileStatus FileSink::Write(const unsigned char* data, size_t size) {
  return file_.Write(data, size);
}

std::optional<int64_t> ZstdWindowOf(File& file, const ArchiveDirectory& dir,
                                    const ArchiveItem& item, const ZipCryptoKeys& keys) {
  if (item.method != kMethodZstd || UnsupportedKind(item)) return std::nullopt;
  std::optional<DataSpan> span = LocateData(file, dir, item);
  if (!span) return std::nullopt;
  ZipCryptoKeys item_keys = keys;
  if ((item.flags & kFlagEncrypted) && OpenEncryption(file, item, *span, item_keys)) {
    return std::nullopt;
  }
  unsigned char header[kZstdFrameHeaderMax];
  const auto size = static_cast<size_t>(std::min<int64_t>(span->size, sizeof header));
  if (!file.ReadAt(span->at, header, size)) return std::nullopt;
  if (item.flags & kFlagEncrypted) item_keys.Decrypt(header, size);
  const std::optional<uint64_t> window = ZstdDecoder::FrameWindow(header, size);
  if (!window || *window > static_cast<uint64_t>(INT64_MAX)) return std::nullopt;
  return static_cast<int64_t>(*window);
}

ItemStream::ItemStream() { inflate_ready_ = inflateInit2(&zs_, -MAX_WBITS) == Z_OK; }

ItemStream::~ItemStream() {
  if (inflate_ready_) inflateEnd(&zs_);
}

std::optional<ItemProblem> ItemStream::Begin(File& file, const ArchiveDirectory& dir,
                                             const ArchiveItem& item, const ZipCryptoKeys& keys,
                                             ItemSink& sink, ItemProgress progress) {
  over_ = true;
  problem_.reset();
  ahead_.reset();
  if (auto problem = UnsupportedKind(item)) return problem;
  const std::optional<DataSpan> span = LocateData(file, dir, item);
  if (!span) return kDataError;
  at_ = span->at;
  left_ = span->size;
  keys_ = keys;
  encrypted_ = (item.flags & kFlagEncrypted) != 0;
  if (encrypted_) {
    DataSpan rest = *span;
    if (auto problem = OpenEncryption(file, item, rest, keys_)) return problem;
    at_ = rest.at;
    left_ = rest.size;
  }
  zstd_item_ = item.method == kMethodZstd;
  deflated_ = item.method == kMethodDeflated;
  const bool compressed = deflated_ || zstd_item_;
  if (!compressed && left_ != item.unpacked_size) return kDataError;
  if (deflated_ && (!inflate_ready_ || inflateReset(&zs_) != Z_OK)) return kDataError;
  if (zstd_item_) {
    if (!zstd_) zstd_ = std::make_unique<ZstdDecoder>();
    if (!zstd_->Reset()) return kDataError;
  }
  file_ = &file;
  progress_ = std::move(progress);
  output_ = std::make_unique<ItemOutput>(item, sink, progress_);
  if (in_.empty()) in_.resize(kInputBlock);
  // An empty deflated entry may carry no deflate data at all; a zstd entry
  // always holds a frame.
  ended_ = !compressed || (deflated_ && left_ == 0 && item.unpacked_size == 0);
  over_ = compressed && ended_;
  block_size_ = 0;
  return std::nullopt;
}

bool ItemStream::ReadAhead(File package) {
  if (over_ || !encrypted_ || ahead_) return false;
  try {
    ahead_ = std::make_unique<DecryptAhead>(std::move(package), at_, left_, keys_);
  } catch (const std::exception&) {
    return false;  // no thread or no memory for it: the lane decrypts as before
  }
  return true;
}

bool ItemStream::ReadBlock() {
  if (over_) return false;
  if (ahead_) {
    const DecryptAhead::Block block = ahead_->Next();
    if (block.size == 0) {
      // As below: the stored data ends (a compressed stream must have ended
      // with it), or it cannot be read.
      if (ahead_->failed() || deflated_ || zstd_item_) problem_ = kDataError;
      ahead_.reset();
      over_ = true;
      return false;
    }
    data_ = block.data;
    block_size_ = block.size;
    left_ -= static_cast<int64_t>(block_size_);
    return true;
  }
  data_ = in_.data();
  block_size_ = static_cast<size_t>(std::min<int64_t>(left_, static_cast<int64_t>(in_.size())));
  if (block_size_ == 0) {
    // The stored data ends; a deflate stream must have ended with it.
    if (deflated_ || zstd_item_) problem_ = kDataError;
    over_ = true;
    return false;
  }
  if (!file_->ReadAt(at_, in_.data(), block_size_)) {
    problem_ = kDataError;
    over_ = true;
    return false;
  }
  at_ += static_cast<int64_t>(block_size_);
  left_ -= static_cast<int64_t>(block_size_);
  return true;
}

bool ItemStream::TakeBlock(unsigned char* out) {
  if (over_) return false;
  if (zstd_item_) return TakeZstd(out);
  if (!deflated_) {
    if (!output_->Take(data_, block_size_)) return Stop(output_->problem());
    if (left_ == 0) over_ = true;
    return !over_;
  }
  // zlib reads its input only; its type is not const without ZLIB_CONST.
  zs_.next_in = const_cast<unsigned char*>(data_);
  zs_.avail_in = static_cast<uInt>(block_size_);
  do {
    zs_.next_out = out;
    zs_.avail_out = static_cast<uInt>(kOutputBlock);
    const int rc = inflate(&zs_, Z_NO_FLUSH);
    if (rc != Z_OK && rc != Z_STREAM_END) return Stop(kDataError);  // Z_BUF_ERROR: no progress
    if (!output_->Take(out, kOutputBlock - zs_.avail_out)) return Stop(output_->problem());
    if (rc == Z_STREAM_END) {
      ended_ = true;
      over_ = true;
      return false;
    }
  } while (zs_.avail_in > 0 || zs_.avail_out == 0);
  return true;
}

// The frame must end exactly where the stored data does.
bool ItemStream::TakeZstd(unsigned char* out) {
  const ZstdDecoder::Result result = zstd_->Feed(
      data_, block_size_, out, kOutputBlock,
      [this](const unsigned char* data, size_t size) { return output_->Take(data, size); });
  switch (result) {
    case ZstdDecoder::Result::kMore:
      return true;
    case ZstdDecoder::Result::kEnded:
      if (left_ > 0) return Stop(kDataError);
      ended_ = true;
      over_ = true;
      return false;
    case ZstdDecoder::Result::kRefused:
      return Stop(output_->problem());
    case ZstdDecoder::Result::kDamaged:
      break;
  }
  return Stop(kDataError);
}

bool ItemStream::Stop(const std::optional<ItemProblem>& problem) {
  problem_ = problem ? problem : kDataError;
  over_ = true;
  return false;
}

std::optional<ItemProblem> ItemStream::End() {
  Release();
  if (problem_) return problem_;
  if (!ended_) return kDataError;
  return output_->Finish();
}

void ItemStream::Release() { ahead_.reset(); }

void ItemStream::DropDecoder() { zstd_.reset(); }

std::optional<ItemProblem> ItemDecoder::Decode(File& file, const ArchiveDirectory& dir,
                                               const ArchiveItem& item, const ZipCryptoKeys& keys,
                                               ItemSink& sink, const ItemProgress& progress) {
  if (auto problem = stream_.Begin(file, dir, item, keys, sink, progress)) return problem;
  if (out_.empty()) out_.resize(ItemStream::kOutputBlock);
  while (stream_.ReadBlock()) {
    if (ZipCryptoKeys* keys_of_item = stream_.keys()) {
      keys_of_item->Decrypt(stream_.block(), stream_.block_size());
    }
    if (!stream_.TakeBlock(out_.data())) break;
  }
  std::optional<ItemProblem> problem = stream_.End();
  if (item.method == kMethodZstd && item.unpacked_size > kKeepDecoderUpTo) stream_.DropDecoder();
  return problem;
}

}  // namespace zipsetup
