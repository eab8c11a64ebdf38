#include "package/locator.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "package/marker.h"
#include "package/pe_signature.h"
#include "system/file.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr size_t kBlockSize = 1 << 20;
constexpr int kNameAttempts = 100;

// Copies the bytes of `source` in `span` into `target`.
void CopySpan(File& source, const PackageSpan& span, File& target) {
  std::vector<char> block(kBlockSize);
  if (!source.Seek(span.start)) throw source.Failure();
  for (int64_t left = span.end - span.start; left > 0;) {
    const int64_t n = source.Read(block.data(), static_cast<size_t>(std::min<int64_t>(
                                                    left, static_cast<int64_t>(block.size()))));
    if (n < 0) throw source.Failure();
    // The file shrank since its size was read: what is there is all there is.
    if (n == 0) break;
    if (!target.Write(block.data(), static_cast<size_t>(n))) throw target.Failure();
    left -= n;
  }
}

// Writes the package into `target`, a file just created; removes it again
// when the copy fails part-way.
void WritePackage(File& source, const PackageSpan& span, File target) {
  PendingFile pending(std::move(target));
  CopySpan(source, span, pending.file());
  pending.Commit();
}

File CreateFreshFile(const std::function<std::string()>& temp_name) {
  for (int attempt = 1;; ++attempt) {
    try {
      return File::Open(temp_name(), File::Mode::kCreateExclusive);
    } catch (const FileError& e) {
      // Another setup may hold the name we drew; draw again, never overwrite.
      if (!AlreadyExists(e) || attempt == kNameAttempts) throw;
    }
  }
}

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
    const int64_t n = file.Read(block.data() + carried, kBlockSize);
    if (n < 0) throw file.Failure();
    const size_t filled = carried + static_cast<size_t>(n);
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
  const int64_t size = file.Size();
  if (size < 0) throw file.Failure();
  return ScanForPackage(file, size);
}

std::optional<PackageSpan> FindAppendedPackageSpan(const std::string& file_path) {
  File file = File::Open(file_path, File::Mode::kRead);
  const int64_t size = file.Size();
  if (size < 0) throw file.Failure();
  const std::optional<int64_t> start = ScanForPackage(file, size);
  if (!start) return std::nullopt;
  PackageSpan span{*start, size};
  // A signature that a signing tool added behind the package is not part of it.
  const std::optional<int64_t> signature = TrailingSignatureStart(file, size);
  if (signature && *signature > span.start) span.end = *signature;
  return span;
}

PackageLocation LocatePackage(const std::string& program_path,
                              const std::function<std::string()>& temp_name) {
  const std::string beside = JoinPath(PathFolder(program_path), "Setup.dat");
  if (FileExists(beside)) return {beside, false};

  PackageLocation location{temp_name(), true};
  const std::optional<PackageSpan> span = FindAppendedPackageSpan(program_path);
  if (!span) return location;

  File source = File::Open(program_path, File::Mode::kRead);
  File target = CreateFreshFile([&, first = true]() mutable {
    if (first) {
      first = false;
      return location.path;
    }
    return temp_name();
  });
  location.path = target.path();
  WritePackage(source, *span, std::move(target));
  if (!FileExists(location.path)) {
    // The temporary folder swallowed the file; keep the package beside us.
    location.path = beside;
    WritePackage(source, *span, File::Open(beside, File::Mode::kCreateOrTruncate));
  }
  return location;
}

std::string DefaultPackageTempName() { return TempFileName("$$$", "", "", "", 8); }

}  // namespace zipsetup
