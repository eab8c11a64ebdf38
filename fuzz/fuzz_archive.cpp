// libFuzzer target: open, list, read into memory, extract to a temporary
// folder and verify a package. Built by scripts/fuzz (ZIPSETUP_FUZZ=ON).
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
        std::string(tmp && *tmp ? tmp : "/tmp") + "/zipsetup-fuzz-" + std::to_string(getpid());
    zipsetup::CreateDirectories(dir);
    return dir;
  }();
  zipsetup::fuzz::RunArchive(data, size, work);
  return 0;
}
