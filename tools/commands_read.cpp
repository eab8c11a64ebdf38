// list, extract and verify: the installer's reader over a package or a
// self-contained setup file.
#include <cstdio>
#include <optional>
#include <string>
#include <utility>

#include "package/archive_reader.h"
#include "package/locator.h"
#include "package/manifest.h"
#include "package/product_names.h"
#include "package/self_contained.h"
#include "system/file.h"
#include "system/path.h"
#include "tools/package_summary.h"
#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

// Opens PACKAGE: a plain package, or the archive after the second marker of
// a self-contained setup. False (after the complaint) when it cannot be opened.
bool OpenPackage(ArchiveReader& reader, const std::string& path, const std::string& password) {
  reader.SetPassword(password);
  try {
    OpenPackageOrSetup(reader, path);
  } catch (const ArchiveError& e) {
    Complain(path, e.what());
    return false;
  }
  return true;
}

void Report(const FailedItem& f) {
  std::string reason = ItemFailureText(f.reason);
  if (!f.detail.empty()) reason += ": " + f.detail;
  ReportFailed(f.stored_name, reason);
}

int ReportFailures(const ArchiveReader& reader) {
  for (const FailedItem& f : reader.FailedItems()) Report(f);
  return reader.FailedItems().empty() ? kExitOk : kExitItemsFailed;
}

// Items whose names extraction refuses, with the reason extraction gives.
std::vector<FailedItem> UnsafeNames(const ArchiveReader& reader) {
  std::vector<FailedItem> unsafe;
  for (int i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.ItemAt(i);
    std::optional<std::string> why = UnsafeItemNameReason(item.StoredName());
    if (!why && !item.IsFolder() && SafeRelativeComponents(item.StoredName())->empty()) {
      why = "no name";
    }
    if (why) unsafe.push_back({item.StoredName(), ItemFailure::kUnsafePath, *why});
  }
  return unsafe;
}

// What keeps the setup window from loading the package: no top-level
// Info.txt, one that cannot be read, or a title that cannot name a folder.
// Empty when the manifest is fine (`manifest` gets it then), or when its
// item already failed (that failure is reported on its own line).
std::optional<std::pair<std::string, std::string>> ManifestProblem(ArchiveReader& reader,
                                                                   Manifest& manifest) {
  const std::optional<int> index = reader.IndexOfItem(kManifestName);
  if (!index) {
    return std::pair<std::string, std::string>(
        kManifestName, std::string("no ") + kManifestName +
                           " at the top level: the setup calls the package corrupted");
  }
  const std::string& name = reader.ItemAt(*index).StoredName();
  for (const FailedItem& f : reader.FailedItems()) {
    if (f.stored_name == name) return std::nullopt;
  }
  try {
    manifest = ReadManifest(reader).value_or(Manifest());
  } catch (const ArchiveError& e) {
    return std::pair<std::string, std::string>(name, e.what());
  }
  return std::nullopt;
}

// The figures of the package open on `reader`, as build gave them when it
// wrote the package. Throws FileError when the file's size cannot be read.
PackageFacts FactsOf(const ArchiveReader& reader, const std::string& path, Manifest manifest) {
  PackageFacts facts;
  facts.manifest = std::move(manifest);
  for (int i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.ItemAt(i);
    facts.package.content_bytes += static_cast<uint64_t>(item.unpacked_size);
    if (item.method != 0) ++facts.package.compressed_entries;
  }
  facts.package.entries = static_cast<size_t>(reader.ItemCount());
  const int64_t file_bytes = File::Open(path, File::Mode::kRead).Size().ValueOrThrow();
  facts.file_bytes = static_cast<uint64_t>(file_bytes);
  const int64_t start = reader.ArchiveStart();
  facts.self_contained = start > 0;
  int64_t end = file_bytes;
  // A signature added to the setup after the build is no part of its package.
  if (facts.self_contained) {
    const std::optional<PackageSpan> span = FindAppendedPackageSpan(path);
    if (span && span->start == start) end = span->end;
  }
  facts.package.package_bytes = static_cast<uint64_t>(end - start);
  return facts;
}

}  // namespace

int CommandList(const CommandLine& cl) {
  ArchiveReader reader;
  if (!OpenPackage(reader, cl.operands[0], cl.password)) return kExitCannotOpen;
  std::string out;
  for (int i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.ItemAt(i);
    out += item.IsFolder() ? 'd' : 'f';
    out += '\t';
    out += std::to_string(item.UnpackedSize());
    out += '\t';
    out += item.StoredName();
    out += '\n';
    if (out.size() > 64 * 1024) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? kExitOk : kExitItemsFailed;
}

int CommandExtract(const CommandLine& cl) {
  const std::string& dest = cl.operands[1];
  ArchiveReader reader;
  if (!OpenPackage(reader, cl.operands[0], cl.password)) return kExitCannotOpen;
  if (!CreateDirectories(dest)) {
    Complain(dest, "cannot create the destination folder");
    return kExitCannotOpen;
  }
  try {
    reader.SetBaseDirectory(dest);
  } catch (const ArchiveError& e) {
    Complain(dest, e.what());
    return kExitCannotOpen;
  }
  const bool show = StderrIsTerminal();
  int shown = -1;
  if (show) {
    reader.SetOnArchiveProgress([&](int percent, bool&) {
      if (percent == shown) return;
      shown = percent;
      std::fprintf(stderr, "\rextracting %3d%%", percent);
      std::fflush(stderr);
    });
  }
  int status = kExitOk;
  try {
    reader.UnpackMatching("*.*", cl.exclude);
  } catch (const ArchiveError& e) {
    if (show) std::fputc('\n', stderr);
    Complain(dest, e.what());
    status = kExitItemsFailed;
  }
  if (show && shown >= 0 && status == kExitOk) std::fputc('\n', stderr);
  const int failures = ReportFailures(reader);
  return status != kExitOk ? status : failures;
}

int CommandVerify(const CommandLine& cl) {
  ArchiveReader reader;
  if (!OpenPackage(reader, cl.operands[0], cl.password)) return kExitCannotOpen;
  // Every rule that the setup applies: names extraction refuses, the data
  // (decryption, inflate, CRC), and the manifest the window loads.
  const std::vector<FailedItem> unsafe = UnsafeNames(reader);
  for (const FailedItem& f : unsafe) Report(f);
  reader.VerifyAll();
  const int data = ReportFailures(reader);
  Manifest manifest;
  const auto manifest_problem = ManifestProblem(reader, manifest);
  if (manifest_problem) ReportFailed(manifest_problem->first, manifest_problem->second);
  if (!unsafe.empty() || data != kExitOk || manifest_problem) return kExitItemsFailed;
  const std::string& path = cl.operands[0];
  try {
    const PackageFacts facts = FactsOf(reader, path, std::move(manifest));
    std::fputs(("verified " + Printable(path) + ": " + PackageFigures(facts.package) + "\n" +
                FactLines(facts))
                   .c_str(),
               stdout);
  } catch (const FileError& e) {
    Complain(path, e.what());
    return kExitCannotOpen;
  }
  return std::fflush(stdout) == 0 ? kExitOk : kExitItemsFailed;
}

}  // namespace zipsetup::tool
