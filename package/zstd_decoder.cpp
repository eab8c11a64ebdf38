#include "package/zstd_decoder.h"

// For the frame header's reader, which the library keeps among its
// advanced functions.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

namespace zipsetup {

void ZstdDecoder::FreeContext::operator()(ZSTD_DCtx_s* context) const { ZSTD_freeDCtx(context); }

ZstdDecoder::ZstdDecoder() = default;
ZstdDecoder::~ZstdDecoder() = default;

std::optional<uint64_t> ZstdDecoder::FrameWindow(const unsigned char* data, size_t size) {
  ZSTD_frameHeader header{};
  if (ZSTD_getFrameHeader(&header, data, size) != 0 || header.frameType != ZSTD_frame) {
    return std::nullopt;
  }
  return header.windowSize;
}

bool ZstdDecoder::Reset() {
  ended_ = false;
  if (!context_) {
    context_.reset(ZSTD_createDCtx());
    if (!context_) return false;
  }
  // A reset keeps the context's buffers (a lane decodes many items with one)
  // but forgets its parameters: set the window bound again each time.
  return !ZSTD_isError(ZSTD_DCtx_reset(context_.get(), ZSTD_reset_session_and_parameters)) &&
         !ZSTD_isError(
             ZSTD_DCtx_setParameter(context_.get(), ZSTD_d_windowLogMax, kZstdWindowLogMax));
}

ZstdDecoder::Result ZstdDecoder::Feed(const unsigned char* data, size_t size, unsigned char* out,
                                      size_t out_size, const Take& take) {
  ZSTD_inBuffer in{data, size, 0};
  // An item holds one frame: anything fed after it ended is damage.
  if (ended_) return size == 0 ? Result::kEnded : Result::kDamaged;
  for (;;) {
    ZSTD_outBuffer piece{out, out_size, 0};
    const size_t rc = ZSTD_decompressStream(context_.get(), &piece, &in);
    // The library refuses a frame whose checksum, content size or dictionary
    // id does not hold, and one whose window exceeds the bound.
    if (ZSTD_isError(rc)) return Result::kDamaged;
    if (piece.pos > 0 && !take(out, piece.pos)) return Result::kRefused;
    if (rc == 0) {  // the frame is complete and all of it handed out
      ended_ = true;
      return in.pos == in.size ? Result::kEnded : Result::kDamaged;
    }
    // A full output piece may leave more to flush even with the input used up.
    if (in.pos == in.size && piece.pos < piece.size) return Result::kMore;
  }
}

}  // namespace zipsetup
