// libFuzzer target: the input is the stored data of a zstd entry (method 93)
// of a package, read through the reader's streaming path and checked against
// the library's own one-shot decoder. Built by scripts/fuzz (ZIPSETUP_FUZZ=ON).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_bodies.h"
#include "system/file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string work = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string dir =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/zipsetup-fuzz-zstd-" + std::to_string(getpid());
    zipsetup::CreateDirectories(dir);
    return dir;
  }();
  zipsetup::fuzz::RunZstdFrame(data, size, work);
  return 0;
}
