// The log of an unattended run ("/LOG=file"): UTF-8 lines appended to a
// file, each stamped with the local time, so the runs of one machine can
// share one log. Lines can also go to a console.
#pragma once

#include <functional>
#include <string>

#include "system/file.h"

namespace zipsetup {

class RunLog {
 public:
  // A log that keeps nothing (no /LOG given).
  RunLog() = default;
  // Appends to `path`, creating it. Throws FileError naming the file.
  explicit RunLog(const std::string& path);

  // Where every line goes as well (a console), without the time stamp.
  void SetEcho(std::function<void(const std::string&)> echo) { echo_ = std::move(echo); }

  // One line: "YYYY-MM-DD HH:MM:SS " + text. A line that cannot be written is
  // lost; the run goes on.
  void Line(const std::string& text);

 private:
  File file_;
  std::function<void(const std::string&)> echo_;
};

}  // namespace zipsetup
