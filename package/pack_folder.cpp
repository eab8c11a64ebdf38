// CollectFolder: the entries of a source folder, for `zipsetup build`.
#include <chrono>
#include <filesystem>
#include <system_error>

#include "package/zip_writer.h"
#include "system/file.h"

namespace fs = std::filesystem;

namespace zipsetup {

namespace {

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

[[noreturn]] void Fail(const fs::path& p, const std::error_code& ec) {
  throw FileError("cannot read \"" + Utf8Of(p) + "\": " + ec.message(), ec.value());
}

int64_t UnixTime(fs::file_time_type t) {
  const auto sys = std::chrono::file_clock::to_sys(t);
  return std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
}

}  // namespace

std::vector<PackageEntry> CollectFolder(const std::string& source_dir) {
  const fs::path root = PathOf(source_dir);
  std::error_code ec;
  if (!fs::is_directory(root, ec)) {
    throw FileError("\"" + source_dir + "\" is not a folder", ec ? ec.value() : ENOTDIR);
  }
  std::vector<PackageEntry> entries;
  fs::recursive_directory_iterator it(root, fs::directory_options::none, ec);
  if (ec) Fail(root, ec);
  for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) Fail(root, ec);
    const fs::directory_entry& d = *it;
    PackageEntry e;
    e.name = Utf8Of(d.path().lexically_relative(root).generic_u8string());
    const bool link = d.is_symlink(ec);
    if (d.is_directory(ec)) {
      if (link) {
        it.disable_recursion_pending();
      }
      e.folder = true;
    } else if (d.is_regular_file(ec)) {
      e.source_path = Utf8Of(d.path());
      e.mtime = UnixTime(d.last_write_time(ec));
      if (ec) Fail(d.path(), ec);
    } else {
      continue;  // sockets, devices, broken links
    }
    entries.push_back(std::move(e));
  }
  return entries;
}

}  // namespace zipsetup
