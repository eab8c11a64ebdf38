// Internal: one entry's content compressed into a Zstandard frame (ZIP method
// 93) as its blocks are read, for the package writer. The frame never needs
// a window larger than 4 MiB (the reader's bound is 8 MiB), records
// the content size, and carries no checksum of its own (the entry's CRC-32 is
// the check). The same content and level always give the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

struct ZSTD_CCtx_s;

namespace zipsetup {

class ZstdEncoder {
 public:
  using Sink = std::function<void(unsigned char* data, size_t size)>;

  // Throws FileError when the library cannot make its context (no memory).
  explicit ZstdEncoder(int level);
  ~ZstdEncoder();
  ZstdEncoder(const ZstdEncoder&) = delete;
  ZstdEncoder& operator=(const ZstdEncoder&) = delete;

  // Starts a frame for `content_size` bytes of content. Throws FileError when
  // the library refuses the parameters.
  void Begin(uint64_t content_size);
  // Compresses the next `size` bytes (`last`: the content ends with them),
  // handing each piece of the frame to `sink` through `out` (of `out_size`
  // bytes). Throws FileError when the library fails, e.g. when the content
  // is not of the size given to Begin.
  void Feed(const unsigned char* data, size_t size, bool last, unsigned char* out, size_t out_size,
            const Sink& sink);

 private:
  struct FreeContext {
    void operator()(ZSTD_CCtx_s* context) const;
  };
  std::unique_ptr<ZSTD_CCtx_s, FreeContext> context_;
  int level_;
};

}  // namespace zipsetup
