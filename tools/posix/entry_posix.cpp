// zipsetup's entry point on Linux and other POSIX systems.

#include <string>
#include <vector>

#include "tools/tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  return zipsetup::tool::Run(args);
}
