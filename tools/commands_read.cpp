// list, extract and verify: the installer's reader over a package or a
// self-contained setup file.
#include <cstdio>
#include <optional>

#include "package/archive_reader.h"
#include "package/locator.h"
#include "system/file.h"
#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

// Opens PACKAGE: a plain package, or the archive after the second marker of
// a self-contained setup. False (after the complaint) when it cannot be opened.
bool OpenPackage(ArchiveReader& reader, const std::string& path, const std::string& password) {
  reader.SetPassword(password);
  try {
    reader.SetFileName(path, 0);
  } catch (const ArchiveError& e) {
    Complain(path, e.what());
    return false;
  }
  if (reader.ArchiveStart() == 0) return true;  // a plain package: no marker scan
  // Bytes in front: where LocatePackage would start, after the second marker.
  std::optional<int64_t> start;
  try {
    start = FindAppendedPackage(path);
  } catch (const FileError&) {
  }
  if (start && *start != reader.ArchiveStart()) {
    try {
      reader.SetFileName(path, *start);
    } catch (const ArchiveError&) {
      reader.SetFileName(path, 0);
    }
  }
  return true;
}

int ReportFailures(const ArchiveReader& reader) {
  for (const FailedItem& f : reader.FailedItems()) {
    std::string reason = ItemFailureText(f.reason);
    if (!f.detail.empty()) reason += ": " + f.detail;
    std::fprintf(stderr, "failed\t%s\t%s\n", f.stored_name.c_str(), reason.c_str());
  }
  std::fflush(stderr);
  return reader.FailedItems().empty() ? kExitOk : kExitItemsFailed;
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
  reader.VerifyAll();
  return ReportFailures(reader);
}

}  // namespace zipsetup::tool
