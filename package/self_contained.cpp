#include "package/self_contained.h"

#include <optional>

#include "package/archive_reader.h"
#include "package/locator.h"
#include "package/marker.h"
#include "package/pe_signature.h"
#include "system/file.h"

namespace zipsetup {

namespace {

constexpr int64_t kStubLimit = int64_t{1} << 31;

bool HasTrailingSignature(const std::string& path) {
  try {
    File file = File::Open(path, File::Mode::kRead);
    return TrailingSignatureStart(file, file.Size().ValueOrThrow()).has_value();
  } catch (const FileError&) {
    return false;  // opening it as an archive says what is wrong
  }
}

}  // namespace

size_t CountPackageMarkers(std::string_view bytes) {
  const std::string_view marker = PackageMarker();
  size_t n = 0;
  for (size_t at = bytes.find(marker); at != std::string_view::npos;
       at = bytes.find(marker, at + 1)) {
    ++n;
  }
  return n;
}

std::string ReadSetupStub(const std::string& path) {
  File f = File::Open(path, File::Mode::kRead);
  const int64_t size = f.Size().ValueOrThrow();
  if (size > kStubLimit) throw FileError("\"" + path + "\" is too large for a setup program");
  std::string stub(static_cast<size_t>(size), '\0');
  if (size > 0) f.ReadAt(0, stub.data(), stub.size()).ThrowIfFailed();
  const size_t markers = CountPackageMarkers(stub);
  if (markers != 1) {
    throw FileError("\"" + path + "\" holds the package marker " + std::to_string(markers) +
                    " times, not once: not a setup program to build on");
  }
  return stub;
}

void WriteSetupHead(File& out, std::string_view stub) {
  const std::string_view marker = PackageMarker();
  out.Write(stub.data(), stub.size()).ThrowIfFailed();
  out.Write(marker.data(), marker.size()).ThrowIfFailed();
}

void OpenPackageOrSetup(ArchiveReader& reader, const std::string& path) {
  // A setup signed after it was built ends in its signature, which can hide
  // the package's end record or hold bytes that look like one: only the
  // span the setup program itself finds counts then.
  if (!HasTrailingSignature(path)) {
    reader.SetFileName(path, 0);
    if (reader.ArchiveStart() == 0) return;  // a plain package: no marker scan
  }
  // Bytes in front: the package lies where the setup program finds it, after
  // the second marker and before a signature.
  std::optional<PackageSpan> span;
  try {
    span = FindAppendedPackageSpan(path);
  } catch (const FileError&) {
  }
  if (span) {
    try {
      reader.SetFileName(path, span->start, span->end);
      return;
    } catch (const ArchiveError&) {
    }
  }
  // As the whole file opens, or the error it gives.
  if (!reader.IsOpen()) reader.SetFileName(path, 0);
}

}  // namespace zipsetup
