#include "install/run_log.h"

#include "system/os_basics.h"

namespace zipsetup {

RunLog::RunLog(const std::string& path) : file_(File::Open(path, File::Mode::kAppend)) {}

void RunLog::Line(const std::string& text) {
  if (echo_) echo_(text);
  if (!file_.IsOpen()) return;
  const std::string line = LocalTimestamp() + " " + text + "\r\n";
  // A log that cannot be written does not stop what it logs.
  static_cast<void>(file_.Write(line.data(), line.size()));
}

}  // namespace zipsetup
