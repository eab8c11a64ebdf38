// What an unattended run tells, and to whom: every step goes to the log
// (/LOG); one line per failed item and the final summary also go to the
// console of the parent process, when it has one.
#pragma once

#include <functional>
#include <string>

#include "install/exit_code.h"
#include "install/run_log.h"
#include "package/archive_types.h"

namespace zipsetup {

class RunReport {
 public:
  using Console = std::function<void(const std::string&)>;

  // Tells nobody.
  RunReport() = default;
  // `log` must outlive the report; `console` may be empty (no console).
  RunReport(RunLog& log, Console console) : log_(&log), console_(std::move(console)) {}

  // A step of the run: the log only.
  void Step(const std::string& text);
  // An item that could not be installed, with its reason: log and console.
  void Failed(const FailedItem& item);
  // The end: "Exit code N: meaning" in the log, the summary
  // "Setup: meaning (exit code N)" on the console.
  void Finished(ExitCode code);

  bool finished() const { return finished_; }

 private:
  void ToConsole(const std::string& line);

  RunLog* log_ = nullptr;
  Console console_;
  bool finished_ = false;
};

// "name: reason (detail)", as the log and the console show a failed item.
std::string FailedItemLine(const FailedItem& item);

}  // namespace zipsetup
