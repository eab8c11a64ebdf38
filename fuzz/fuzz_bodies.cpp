#include "fuzz/fuzz_bodies.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "build_settings.h"
#include "package/archive_reader.h"
#include "package/manifest.h"
#include "system/file.h"
#include "system/os_basics.h"

namespace zipsetup::fuzz {

namespace {

// The build's password, so the seeds' encrypted entries decrypt.
constexpr const char* kPassword = settings::kPackagePassword;

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

void RunArchive(const uint8_t* data, size_t size, const std::string& work) {
  const char sep = NativeSeparator();
  const std::string package = work + sep + "in.zip";
  const std::string out = work + sep + "out";
  {
    File f = File::Open(package, File::Mode::kCreateOrTruncate);
    Check(f.Write(data, size) && f.Close(), "cannot write the input");
  }
  {
    ArchiveReader reader;
    reader.SetPassword(kPassword);
    try {
      reader.SetFileName(package, size > 0 && data[0] == 'S' ? 1 : 0);
    } catch (const ArchiveError&) {
      Check(!reader.IsOpen() && reader.ItemCount() == 0, "a failed open left items");
      DeleteFileAt(package);
      return;
    }
    for (int i = 0; i < reader.ItemCount(); ++i) {
      const ArchiveItem& item = reader.ItemAt(i);
      Check(item.UnpackedSize() >= 0 && item.packed_size >= 0, "negative size");
      const std::optional<int> found = reader.IndexOfItem(item.StoredName());
      Check(found && *found <= i, "IndexOfItem past the item");
    }
    for (int i = 0; i < reader.ItemCount() && i < 4; ++i) {
      std::string prefix;
      reader.UnpackItemPrefix(i, 1 << 16, prefix);
      Check(prefix.size() <= (1 << 16), "prefix over its limit");
    }
    try {
      ReadManifest(reader);
    } catch (const ArchiveError& e) {
      Check(e.kind() == ArchiveError::Kind::kBadFormat, "ReadManifest raised another kind");
    }
    Check(CreateDirectories(out), "cannot create out/");
    reader.SetBaseDirectory(out);
    int last_archive = -1;
    reader.SetOnArchiveProgress([&](int p, bool&) {
      Check(p >= 0 && p <= 100 && p >= last_archive, "archive progress out of order");
      last_archive = p;
    });
    reader.SetOnArchiveItemProgress([&](const ArchiveItem& item, int p, bool&) {
      Check(p > 0 && p <= 100 && !item.IsFolder() && item.UnpackedSize() > 0,
            "item progress out of range");
    });
    try {
      reader.UnpackMatching("*.*", "");
      Check(reader.ItemCount() == 0 || last_archive == 100, "no final 100");
    } catch (const ArchiveError& e) {
      Check(e.kind() == ArchiveError::Kind::kIoError, "UnpackMatching raised another kind");
    }
    reader.VerifyAll();
  }
  // Nothing may have been written beside in.zip and out/.
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::u8path(work), ec)) {
    const std::u8string name = e.path().filename().u8string();
    Check(name == u8"in.zip" || name == u8"out", "a file was written outside the base folder");
  }
  DeleteFolderContents(work);
}

void RunManifest(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const Manifest m = ParseManifest(bytes);
  auto fits = [](const std::string& s) {
    return s.size() <= kManifestReadLimit && s.find('\0') == std::string::npos &&
           s.find('\n') == std::string::npos && s.find('\r') == std::string::npos &&
           s.find('=') == std::string::npos;
  };
  Check(!m.title || fits(*m.title), "title");
  Check(!m.version || fits(*m.version), "version");
  Check(fits(m.exe32) && fits(m.exe64) && fits(m.exe_arm64), "executables");
  Check(m.web_pages.size() <= kManifestReadLimit, "web pages");
  for (const std::string& w : m.web_pages) Check(fits(w), "web page");
  // The limit: bytes past it never change the result.
  if (size > kManifestReadLimit) {
    const Manifest cut = ParseManifest(bytes.substr(0, kManifestReadLimit));
    Check(cut.title == m.title && cut.web_pages == m.web_pages, "bytes past the limit counted");
  }
}

}  // namespace zipsetup::fuzz
