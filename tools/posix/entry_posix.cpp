// zipsetup's entry point on Linux and other POSIX systems.

#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "tools/tool.h"

int main(int argc, char** argv) {
#if defined(__GLIBC__)
  // Extraction makes and frees zstd windows of up to 8 MiB on every lane.
  // glibc raises its threshold for giving blocks their own mapping past each
  // one freed, after which windows come from the lanes' heaps and what was
  // freed stays resident: a fixed threshold gives every window back.
  mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return zipsetup::tool::Run(args);
}
