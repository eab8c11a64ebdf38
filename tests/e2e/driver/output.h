// What the driver prints: a line per result on stdout, and the failure that
// ends the run (wmain prints it on stderr).
#pragma once

#include <string>

namespace driver {

struct Failure {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what);

// One line on stdout, flushed at once: the scripts read the output of a run
// that may be ended from outside.
void Print(const std::string& line);

}  // namespace driver
