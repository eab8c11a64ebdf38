#include "install/run_report.h"

namespace zipsetup {

std::string FailedItemLine(const FailedItem& item) {
  std::string line = item.stored_name + ": " + ItemFailureText(item.reason);
  if (!item.detail.empty()) line += " (" + item.detail + ")";
  return line;
}

void RunReport::Step(const std::string& text) {
  if (log_) log_->Line(text);
}

void RunReport::Failed(const FailedItem& item) {
  const std::string line = "Failed: " + FailedItemLine(item);
  Step(line);
  ToConsole(line);
}

void RunReport::Finished(ExitCode code) {
  finished_ = true;
  const std::string number = std::to_string(ExitStatus(code));
  Step("Exit code " + number + ": " + ExitCodeMeaning(code));
  ToConsole(std::string("Setup: ") + ExitCodeMeaning(code) + " (exit code " + number + ")");
}

void RunReport::ToConsole(const std::string& line) {
  if (console_) console_(line);
}

}  // namespace zipsetup
