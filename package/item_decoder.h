// Internal: turns one item's stored data into its content. The steps, each a
// function of its own: check that the item is of a kind we read, find its
// data behind the local header, check the encryption header, then read a
// block, decrypt it, decompress or copy it, and hand the bytes to a sink with
// the CRC, the size and the progress kept (ItemOutput). Deflated and zstd
// data are decoded the same way: encryption covers the compressed bytes.
#pragma once

#include <zlib.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "package/archive_types.h"
#include "package/decrypt_ahead.h"
#include "package/zip_crypto.h"
#include "package/zstd_decoder.h"
#include "system/file.h"

namespace zipsetup {

struct ArchiveDirectory;

// Where an item's bytes go: a file, or memory that stands in for one.
class ItemSink {
 public:
  virtual ~ItemSink() = default;
  // Takes the bytes; fails as the file's write failed.
  virtual FileStatus Write(const unsigned char* data, size_t size) = 0;
};

// An item's bytes into a file.
class FileSink : public ItemSink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  FileStatus Write(const unsigned char* data, size_t size) override;

 private:
  File& file_;
};

// Why an item failed, with what exactly when there is more to say.
struct ItemProblem {
  ItemFailure reason;
  std::string detail;
  FileFault fault = FileFault::kOther;  // kCannotWrite: the kind of the write that failed
};

// The whole percentage of an item written, and the abort answer (false on entry).
using ItemProgress = std::function<void(int percent, bool& abort)>;

class ItemOutput;

// One item decoded a block at a time, so a lane can take turns among several
// items: read a block, decrypt it (with the item's keys, maybe together with
// other items' blocks), take it. Holds the inflate state, the zstd decoder
// (made for the first zstd item) and the input buffer; the output buffer is
// the caller's, so the items a lane takes turns among share one.
class ItemStream {
 public:
  // The room TakeBlock decompresses into, at most, before the sink takes it.
  static constexpr size_t kOutputBlock = 256 * 1024;

  ItemStream();
  ~ItemStream();
  ItemStream(const ItemStream&) = delete;
  ItemStream& operator=(const ItemStream&) = delete;

  // Begins `item` of the archive `dir` in `file`: checks its kind, finds its
  // data and opens its encryption with a copy of `keys`. Nothing when its
  // blocks can now be read; what failed otherwise (nothing is begun then).
  // `progress` (may be empty) hears each change of the whole percentage.
  std::optional<ItemProblem> Begin(File& file, const ArchiveDirectory& dir, const ArchiveItem& item,
                                   const ZipCryptoKeys& keys, ItemSink& sink,
                                   ItemProgress progress);
  // From now on, reads and decrypts the begun item's stored data ahead on a
  // thread of its own, with `package`, a handle of its own on the package.
  // False when the item is not encrypted or the thread cannot be started:
  // the stream then goes on reading as before.
  bool ReadAhead(File package);
  bool reading_ahead() const { return ahead_ != nullptr; }
  // Whether ReadBlock would not wait for the thread reading ahead.
  bool BlockReady() { return !ahead_ || ahead_->Ready(); }
  // Reads the next block of stored data, still encrypted unless read ahead.
  // False when the item is over (complete, failed, or its data cannot be
  // read).
  bool ReadBlock();
  unsigned char* block() { return in_.data(); }
  size_t block_size() const { return block_size_; }
  // The item's keys, for decrypting the block in place; null when the item
  // is not encrypted or its blocks come decrypted.
  ZipCryptoKeys* keys() { return encrypted_ && !ahead_ ? &keys_ : nullptr; }
  // Takes the decrypted block: decompresses it through `out` (kOutputBlock
  // bytes, free again on return) or copies it into the sink, with the CRC,
  // the size and the progress kept. False when the item is over.
  bool TakeBlock(unsigned char* out);
  // The outcome once over: nothing when the item was written whole and right.
  std::optional<ItemProblem> End();
  // Lets go of the thread reading ahead. End does it too; this is for an
  // item given up before it was over.
  void Release();
  // Lets go of the zstd decoder, which otherwise keeps its window for the
  // next zstd item; one is made again when needed.
  void DropDecoder();

 private:
  bool Stop(const std::optional<ItemProblem>& problem);
  bool TakeZstd(unsigned char* out);

  File* file_ = nullptr;
  int64_t at_ = 0;    // where the next block lies
  int64_t left_ = 0;  // stored bytes not read yet
  ZipCryptoKeys keys_;
  bool encrypted_ = false;
  bool deflated_ = false;
  bool zstd_item_ = false;
  bool ended_ = false;  // the content is complete (the deflate stream or zstd frame ended)
  bool over_ = true;
  std::optional<ItemProblem> problem_;
  ItemProgress progress_;
  std::unique_ptr<ItemOutput> output_;
  z_stream zs_{};
  bool inflate_ready_ = false;
  std::unique_ptr<ZstdDecoder> zstd_;
  std::vector<unsigned char> in_;
  std::unique_ptr<DecryptAhead> ahead_;
  const unsigned char* data_ = nullptr;  // the block to take: in in_, or one read ahead
  size_t block_size_ = 0;
};

// The window that a zstd item's frame asks its decoder to keep, read from
// the frame's header (decrypted with a copy of `keys`); nothing when the
// item is of another method or its header cannot be read (it then fails at
// its turn).
std::optional<int64_t> ZstdWindowOf(File& file, const ArchiveDirectory& dir,
                                    const ArchiveItem& item, const ZipCryptoKeys& keys);

// Decodes one item after the other on the calling thread.
class ItemDecoder {
 public:
  // Decodes `item` of the archive `dir` in `file` into `sink`, decrypting with
  // a copy of `keys`. `progress` (may be empty) hears each change of the
  // whole percentage written. Nothing on success; what failed otherwise.
  std::optional<ItemProblem> Decode(File& file, const ArchiveDirectory& dir,
                                    const ArchiveItem& item, const ZipCryptoKeys& keys,
                                    ItemSink& sink, const ItemProgress& progress);

 private:
  ItemStream stream_;
  std::vector<unsigned char> out_;
};

}  // namespace zipsetup
