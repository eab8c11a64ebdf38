#include "core/test_util.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

namespace fs = std::filesystem;

namespace zipsetup::testing {

namespace {

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Utf8Of(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

}  // namespace

ScratchDir::ScratchDir() {
  std::random_device rd;
  const fs::path base = fs::temp_directory_path();
  for (int i = 0; i < 100; ++i) {
    const fs::path candidate = base / ("zs-test-" + std::to_string(rd()) + std::to_string(i));
    std::error_code ec;
    if (fs::create_directory(candidate, ec)) {
      path_ = Utf8Of(candidate);
      return;
    }
  }
  ADD_FAILURE() << "cannot create a scratch folder below " << Utf8Of(base);
}

ScratchDir::~ScratchDir() {
  if (path_.empty()) return;
  std::error_code ec;
  fs::remove_all(PathOf(path_), ec);
}

std::string ScratchDir::Join(std::string_view name) const {
  return Utf8Of(PathOf(path_) / PathOf(std::string(name)));
}

void WriteWholeFile(const std::string& path, std::string_view bytes) {
  std::ofstream out(PathOf(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(out.good()) << "cannot write " << path;
}

std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(PathOf(path), std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

std::map<std::string, std::string> TreeSnapshot(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(PathOf(root), ec))) return tree;
  for (auto it = fs::recursive_directory_iterator(PathOf(root), ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string relative =
        Utf8Of(it->path().lexically_relative(PathOf(root)).generic_u8string());
    const fs::file_status status = it->symlink_status();
    if (fs::is_symlink(status)) {
      tree[relative] = "-> " + Utf8Of(fs::read_symlink(it->path(), ec).generic_u8string());
    } else if (fs::is_directory(status)) {
      tree[relative] = "<dir>";
    } else if (fs::is_regular_file(status)) {
      tree[relative] = ReadWholeFile(Utf8Of(it->path()));
    } else {
      tree[relative] = "<special>";  // a FIFO would block a read
    }
  }
  return tree;
}

bool MakeTestLink(const std::string& target, const std::string& link, bool folder) {
  std::error_code ec;
  if (folder) {
    fs::create_directory_symlink(PathOf(target), PathOf(link), ec);
  } else {
    fs::create_symlink(PathOf(target), PathOf(link), ec);
  }
  return !ec && fs::is_symlink(fs::symlink_status(PathOf(link), ec));
}

}  // namespace zipsetup::testing
