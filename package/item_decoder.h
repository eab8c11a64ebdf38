// Internal: turns one item's stored data into its content. The steps, each a
// function of its own: check that the item is of a kind we read, find its
// data behind the local header, check the encryption header, then read and
// decrypt blocks (BlockSource), inflate or copy them, and hand the bytes to
// a sink with the CRC, the size and the progress kept (ItemOutput).
#pragma once

#include <zlib.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "package/archive_types.h"
#include "package/block_worker.h"
#include "package/zip_crypto.h"

namespace zipsetup {

class File;
struct ArchiveDirectory;

// Where an item's bytes go.
class ItemSink {
 public:
  virtual ~ItemSink() = default;
  // False when the bytes cannot be taken; Error() then says why.
  virtual bool Write(const unsigned char* data, size_t size) = 0;
  virtual std::string Error() const { return {}; }
};

// An item's bytes into a file.
class FileSink : public ItemSink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  bool Write(const unsigned char* data, size_t size) override;
  std::string Error() const override;

 private:
  File& file_;
};

// Why an item failed, with what exactly when there is more to say.
struct ItemProblem {
  ItemFailure reason;
  std::string detail;
};

// The whole percentage of an item written, and the abort answer (false on entry).
using ItemProgress = std::function<void(int percent, bool& abort)>;

// One decoder holds the inflate state and the buffers of one item at a time.
class ItemDecoder {
 public:
  ItemDecoder();
  ~ItemDecoder();
  ItemDecoder(const ItemDecoder&) = delete;
  ItemDecoder& operator=(const ItemDecoder&) = delete;

  // Decodes `item` of the archive `dir` in `file` into `sink`, decrypting with
  // a copy of `keys`. `progress` (may be empty) hears each change of the
  // whole percentage written. Nothing on success; what failed otherwise.
  std::optional<ItemProblem> Decode(File& file, const ArchiveDirectory& dir,
                                    const ArchiveItem& item, const ZipCryptoKeys& keys,
                                    ItemSink& sink, const ItemProgress& progress);

 private:
  z_stream zs_{};
  bool inflate_ready_ = false;
  std::vector<unsigned char> in_;
  std::vector<unsigned char> in_next_;  // the block the helper thread prepares
  std::vector<unsigned char> out_;
  BlockWorker worker_;  // declared last: destroyed (joined) first
};

}  // namespace zipsetup
