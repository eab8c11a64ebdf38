// libFuzzer target: the manifest parser. Built by scripts/fuzz (ZIPSETUP_FUZZ=ON).
#include <cstdint>

#include "fuzz/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zipsetup::fuzz::RunManifest(data, size);
  return 0;
}
