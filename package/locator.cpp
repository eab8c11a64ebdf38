#include "package/locator.h"

#include <algorithm>
#include <vector>

#include "package/marker.h"
#include "package/pe_signature.h"
#include "system/file.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr size_t kBlockSize = 1 << 20;
// The offset after the second marker in `file` (of `size` bytes), as
// FindAppendedPackage describes it.
std::optional<int64_t> ScanForPackage(File& file, int64_t size) {
  const std::string_view marker = PackageMarker();
  const int64_t last_start = size - static_cast<int64_t>(marker.size()) - 1;  // Size - 16
  const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());

  // Blocks overlap by the marker's length less one, so a marker that spans
  // two blocks is still seen whole in one of them.
  std::vector<char> block(kBlockSize + marker.size() - 1);
  int64_t block_start = 0;
  size_t carried = 0;
  int matches = 0;
  for (;;) {
    const size_t n = file.Read(block.data() + carried, kBlockSize).ValueOrThrow();
    const size_t filled = carried + n;
    auto from = block.begin();
    const auto end = block.begin() + static_cast<ptrdiff_t>(filled);
    for (;;) {
      const auto hit = std::search(from, end, searcher);
      if (hit == end) break;
      const int64_t position = block_start + (hit - block.begin());
      if (position > last_start) return std::nullopt;
      if (++matches == 2) return position + static_cast<int64_t>(marker.size());
      from = hit + 1;
    }
    if (n == 0) return std::nullopt;
    // Keep the tail that could begin a marker.
    carried = std::min(filled, marker.size() - 1);
    std::copy(block.begin() + static_cast<ptrdiff_t>(filled - carried),
              block.begin() + static_cast<ptrdiff_t>(filled), block.begin());
    block_start += static_cast<int64_t>(filled - carried);
  }
}

}  // namespace

std::optional<int64_t> FindAppendedPackage(const std::string& file_path) {
  File file = File::Open(file_path, File::Mode::kRead);
  return ScanForPackage(file, file.Size().ValueOrThrow());
}

std::optional<PackageSpan> FindAppendedPackageSpan(const std::string& file_path) {
  File file = File::Open(file_path, File::Mode::kRead);
  const int64_t size = file.Size().ValueOrThrow();
  const std::optional<int64_t> start = ScanForPackage(file, size);
  if (!start) return std::nullopt;
  PackageSpan span{*start, size};
  // A signature that a signing tool added behind the package is not part of it.
  const std::optional<int64_t> signature = TrailingSignatureStart(file, size);
  if (signature && *signature > span.start) span.end = *signature;
  return span;
}

PackageLocation LocatePackage(const std::string& program_path) {
  const std::string beside = JoinPath(PathFolder(program_path), "Setup.dat");
  if (FileExists(beside)) return {beside};
  const std::optional<PackageSpan> span = FindAppendedPackageSpan(program_path);
  if (!span) return {beside};
  return {program_path, span->start, span->end, true};
}

}  // namespace zipsetup
