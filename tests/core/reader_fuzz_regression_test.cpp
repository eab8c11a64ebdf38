// Runs the fuzz targets' bodies over the kept inputs: the seeds and every
// small crashing input found by scripts/fuzz (fuzz/regressions/<target>/).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/test_util.h"
#include "fuzz/fuzz_bodies.h"

namespace zipsetup {
namespace {

std::vector<std::string> Inputs(const std::string& target) {
  std::vector<std::string> files;
  for (const char* kind : {"seeds", "regressions"}) {
    const std::string dir = std::string(ZIPSETUP_FUZZ_DIR) + "/" + kind + "/" + target;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::u8path(dir), ec)) {
      if (e.is_regular_file()) files.push_back(e.path().string());
    }
  }
  return files;
}

TEST(ReaderFuzzRegressionTest, ArchiveInputs) {
  const std::vector<std::string> files = Inputs("archive");
  if (files.empty()) GTEST_SKIP() << "no inputs under " << ZIPSETUP_FUZZ_DIR;
  testing::ScratchDir work;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const std::string bytes = testing::ReadWholeFile(f);
    fuzz::RunArchive(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), work.path());
  }
}

// Each frame read as a zstd entry, against the library's one-shot decoder.
TEST(ReaderFuzzRegressionTest, ZstdFrameInputs) {
  const std::vector<std::string> files = Inputs("zstd_frame");
  if (files.empty()) GTEST_SKIP() << "no inputs under " << ZIPSETUP_FUZZ_DIR;
  testing::ScratchDir work;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const std::string bytes = testing::ReadWholeFile(f);
    fuzz::RunZstdFrame(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), work.path());
  }
}

TEST(ReaderFuzzRegressionTest, ManifestInputs) {
  const std::vector<std::string> files = Inputs("manifest");
  if (files.empty()) GTEST_SKIP() << "no inputs under " << ZIPSETUP_FUZZ_DIR;
  for (const std::string& f : files) {
    SCOPED_TRACE(f);
    const std::string bytes = testing::ReadWholeFile(f);
    fuzz::RunManifest(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
}

}  // namespace
}  // namespace zipsetup
