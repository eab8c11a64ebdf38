/*
 * Failures leave as a thrown Failure, while results go to stdout as flushed lines.
 */
#include "tests/e2e/driver/output.h"

#include <cstdio>

namespace driver {

void Fail(const std::string& what) { throw Failure{what}; }

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace driver
