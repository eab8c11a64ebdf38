// build: a package (or, with --stub, a self-contained setup) of a folder.
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "package/manifest.h"
#include "package/marker.h"
#include "package/zip_writer.h"
#include "system/file.h"
#include "system/text.h"
#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

// The first `limit` bytes of a file; "" when it cannot be read.
std::string ReadPrefix(const std::string& path, size_t limit) {
  try {
    File f = File::Open(path, File::Mode::kRead);
    std::string bytes(limit, '\0');
    size_t got = 0;
    while (got < limit) {
      const int64_t n = f.Read(bytes.data() + got, limit - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
    return bytes;
  } catch (const FileError&) {
    return {};
  }
}

// Where a manifest path ("x64\app.exe") names a file of the package.
bool NamesAFile(const std::vector<PackageEntry>& entries, std::string_view path) {
  std::string want(path);
  for (char& c : want) {
    if (c == '\\') c = '/';
  }
  while (!want.empty() && want.front() == '/') want.erase(0, 1);
  for (const PackageEntry& e : entries) {
    if (!e.folder && EqualsIgnoreAsciiCase(e.name, want)) return true;
  }
  return false;
}

void CheckManifest(const std::string& source, const std::vector<PackageEntry>& entries) {
  const PackageEntry* info = nullptr;
  for (const PackageEntry& e : entries) {
    if (!e.folder && EqualsIgnoreAsciiCase(e.name, "Info.txt")) info = &e;
  }
  if (!info) {
    Warn(source, "no Info.txt at the top level: the setup will call the package corrupted");
    return;
  }
  const Manifest m = ParseManifest(ReadPrefix(info->source_path, kManifestReadLimit));
  if (!m.title) Warn(info->source_path, "has no Title line");
  const std::pair<const char*, const std::string*> exes[] = {{"Win32", &m.exe32},
                                                             {"Win64", &m.exe64}};
  for (const auto& [key, value] : exes) {
    if (!value->empty() && !NamesAFile(entries, *value)) {
      Warn(info->source_path, std::string(key) + "=" + *value + " is not a file in the folder");
    }
  }
}

// How often `needle` occurs in `hay`.
int CountOccurrences(std::string_view hay, std::string_view needle) {
  int n = 0;
  for (size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace

int CommandBuild(const CommandLine& cl) {
  const std::string& source = cl.operands[0];
  if (!DirectoryExists(source)) {
    Complain(source, "not a folder");
    return kExitCannotOpen;
  }
  std::string stub;
  if (!cl.stub.empty()) {
    try {
      File f = File::Open(cl.stub, File::Mode::kRead);
      const int64_t size = f.Size();
      if (size < 0 || size > (int64_t{1} << 31)) throw FileError(f.LastError(), 0);
      stub.resize(static_cast<size_t>(size));
      if (size > 0 && !f.ReadAt(0, stub.data(), stub.size())) throw FileError(f.LastError(), 0);
    } catch (const FileError& e) {
      Complain(cl.stub, e.what());
      return kExitCannotOpen;
    }
    const int markers = CountOccurrences(stub, PackageMarker());
    if (markers != 1) {
      Complain(cl.stub, "holds the package marker " + std::to_string(markers) +
                            " times, not once: not a setup program to build on");
      return kExitCannotOpen;
    }
  }
  std::vector<PackageEntry> entries;
  try {
    entries = CollectFolder(source);
  } catch (const FileError& e) {
    Complain(source, e.what());
    return kExitCannotOpen;
  }
  // A rebuild into the source folder must not pack its own earlier output.
  std::error_code ec;
  const std::filesystem::path out_path = std::filesystem::u8path(cl.output);
  std::erase_if(entries, [&](const PackageEntry& e) {
    return !e.folder &&
           std::filesystem::equivalent(std::filesystem::u8path(e.source_path), out_path, ec);
  });
  CheckManifest(source, entries);

  PackageOptions options;
  options.password = cl.password;
  const bool show = StderrIsTerminal();
  if (show) {
    options.progress = [](const PackageEntry& e, size_t index, size_t count) {
      std::fprintf(stderr, "\r\x1b[Kbuilding %zu/%zu %s", index + 1, count, e.name.c_str());
      std::fflush(stderr);
    };
  }
  const std::string& output = cl.output;
  try {
    File out = File::Open(output, File::Mode::kCreateOrTruncate);
    try {
      if (!stub.empty()) {
        const std::string_view marker = PackageMarker();
        if (!out.Write(stub.data(), stub.size()) || !out.Write(marker.data(), marker.size())) {
          throw FileError(out.LastError(), 0);
        }
      }
      WritePackageToFile(out, std::move(entries), options);
      if (!out.Close()) throw FileError(out.LastError(), 0);
    } catch (...) {
      out.Close();
      DeleteFileAt(output);
      throw;
    }
  } catch (const std::exception& e) {
    if (show) std::fputc('\n', stderr);
    Complain(output, e.what());
    return kExitItemsFailed;
  }
  if (show) std::fputs("\r\x1b[Kbuilt\n", stderr);
  return kExitOk;
}

}  // namespace zipsetup::tool
