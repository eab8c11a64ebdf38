// Internal: one item's Zstandard data (ZIP method 93) decoded as its blocks
// arrive, over the library's streaming decoder. The window is bounded, so a
// package cannot make the installer reserve more than kZstdWindowLogMax says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

struct ZSTD_DCtx_s;

namespace zipsetup {

// Frames that need a window above 8 MiB are refused as damaged.
inline constexpr int kZstdWindowLogMax = 23;
// The most a frame's header takes, and so what FrameWindow needs to read.
inline constexpr size_t kZstdFrameHeaderMax = 18;

class ZstdDecoder {
 public:
  // Where decoded content goes; false stops the decoding (the taker knows why).
  using Take = std::function<bool(const unsigned char* data, size_t size)>;

  enum class Result {
    kMore,     // everything fed was decoded; the frame goes on
    kEnded,    // the frame ended exactly at the end of what was fed
    kDamaged,  // not a frame we read: corrupt, a wrong checksum, a dictionary,
               // too large a window, bytes after the frame, or no memory
    kRefused,  // `take` answered false
  };

  ZstdDecoder();
  ~ZstdDecoder();
  ZstdDecoder(const ZstdDecoder&) = delete;
  ZstdDecoder& operator=(const ZstdDecoder&) = delete;

  // The window that the frame whose first bytes are `data` asks its decoder
  // to keep (for a frame of one segment: its content's size); nothing when
  // the bytes do not start a frame.
  static std::optional<uint64_t> FrameWindow(const unsigned char* data, size_t size);

  // Starts a new item's frame. False when the library has no context (no memory).
  bool Reset();
  // Decodes the next `size` bytes of the item's data into `out` (of `out_size`
  // bytes, reused for each piece) and hands each piece to `take`. kEnded only
  // when the frame ended and nothing was fed past it; kMore when it goes on.
  Result Feed(const unsigned char* data, size_t size, unsigned char* out, size_t out_size,
              const Take& take);

 private:
  struct FreeContext {
    void operator()(ZSTD_DCtx_s* context) const;
  };
  std::unique_ptr<ZSTD_DCtx_s, FreeContext> context_;
  bool ended_ = false;
};

}  // namespace zipsetup
