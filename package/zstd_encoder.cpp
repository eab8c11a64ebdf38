#include "package/zstd_encoder.h"

// For the parameters a level picks, which the library keeps among its
// advanced functions.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>

#include "system/file.h"

namespace zipsetup {

namespace {

void Check(size_t rc) {
  if (ZSTD_isError(rc)) throw FileError(std::string("zstd: ") + ZSTD_getErrorName(rc));
}

// The largest window a frame of ours asks for: 4 MiB. The highest levels
// would take 8 MiB for content above 4 MiB, for a package about 0.4 % smaller
// (Windows programs; nothing on the benchmark's); a setup decodes twice as
// many such entries at once in the same memory.
constexpr unsigned kWindowLogMost = 22;

}  // namespace

void ZstdEncoder::FreeContext::operator()(ZSTD_CCtx_s* context) const { ZSTD_freeCCtx(context); }

ZstdEncoder::ZstdEncoder(int level) : context_(ZSTD_createCCtx()), level_(level) {
  if (!context_) throw FileError("zstd cannot start");
}

ZstdEncoder::~ZstdEncoder() = default;

void ZstdEncoder::Begin(uint64_t content_size) {
  ZSTD_CCtx* cctx = context_.get();
  Check(ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters));
  Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, level_));
  // The library's levels up to kZstdMaxLevel never ask for a window above
  // 8 MiB (level 19's is exactly that), and ours stop at kWindowLogMost; the
  // pledged size shrinks it further for smaller content, and so what a setup
  // reserves to decode the entry.
  Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 0));
  Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_contentSizeFlag, 1));
  Check(ZSTD_CCtx_setPledgedSrcSize(cctx, content_size));
  const ZSTD_compressionParameters level = ZSTD_getCParams(level_, content_size, 0);
  if (level.windowLog > kWindowLogMost) {
    Check(ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, static_cast<int>(kWindowLogMost)));
  }
}

void ZstdEncoder::Feed(const unsigned char* data, size_t size, bool last, unsigned char* out,
                       size_t out_size, const Sink& sink) {
  ZSTD_inBuffer in{data, size, 0};
  const ZSTD_EndDirective mode = last ? ZSTD_e_end : ZSTD_e_continue;
  for (;;) {
    ZSTD_outBuffer piece{out, out_size, 0};
    const size_t left = ZSTD_compressStream2(context_.get(), &piece, &in, mode);
    Check(left);
    if (piece.pos > 0) sink(out, piece.pos);
    // Done with this input once it is used up and, at the end, all flushed.
    if (last ? left == 0 : in.pos == in.size) return;
  }
}

}  // namespace zipsetup
