#include "system/user_steps.h"

#include <exception>
#include <vector>

namespace zipsetup {

namespace {

// A request is its step's name and its fields, one per line; an answer is
// "ok" (with the shortcut's path on a second line) or "failed". No field can
// hold a line break: paths, titles and the manifest's addresses have none,
// and a request that would is refused before it is sent.
constexpr char kSeparator = '\n';
constexpr char kShortcut[] = "shortcut";
constexpr char kLaunch[] = "launch";
constexpr char kOpen[] = "open";
constexpr char kOk[] = "ok";
constexpr char kFailed[] = "failed";

std::vector<std::string> SplitFields(const std::string& text) {
  std::vector<std::string> fields;
  size_t begin = 0;
  for (size_t end; (end = text.find(kSeparator, begin)) != std::string::npos; begin = end + 1) {
    fields.push_back(text.substr(begin, end - begin));
  }
  fields.push_back(text.substr(begin));
  return fields;
}

bool Usable(const std::string& field) {
  return !field.empty() && field.find(kSeparator) == std::string::npos &&
         field.find('\0') == std::string::npos;
}

}  // namespace

std::string DirectUserSteps::CreateDesktopShortcut(const std::string& target,
                                                   const std::string& title, bool run_as_admin) {
  return services_.CreateDesktopShortcut(target, title, run_as_admin, Desktop::kUser);
}

bool DirectUserSteps::Launch(const std::string& executable) {
  return services_.RunProgram(executable, "", Visibility::kShown, Waiting::kNoWait).has_value();
}

bool DirectUserSteps::OpenAddress(const std::string& address) {
  try {
    open_address_(address);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<std::string> HandedBackUserSteps::Ask(std::initializer_list<std::string> fields) {
  if (!channel_) return std::nullopt;
  std::string request;
  for (const std::string& field : fields) {
    if (!Usable(field)) return std::nullopt;
    if (!request.empty()) request += kSeparator;
    request += field;
  }
  const std::optional<std::string> answer = channel_->Exchange(request);
  if (!answer) {
    channel_ = nullptr;  // a broken channel stays broken: no step waits on it again
    return std::nullopt;
  }
  const std::vector<std::string> answer_fields = SplitFields(*answer);
  if (answer_fields.front() != kOk) return std::nullopt;
  return answer_fields.size() > 1 ? answer_fields[1] : std::string();
}

std::string HandedBackUserSteps::CreateDesktopShortcut(const std::string& target,
                                                       const std::string& title,
                                                       bool run_as_admin) {
  return Ask({kShortcut, target, title, run_as_admin ? "1" : "0"}).value_or("");
}

bool HandedBackUserSteps::Launch(const std::string& executable) {
  return Ask({kLaunch, executable}).has_value();
}

bool HandedBackUserSteps::OpenAddress(const std::string& address) {
  return Ask({kOpen, address}).has_value();
}

std::string AnswerUserStep(const std::string& request, UserSteps& steps) {
  const std::vector<std::string> fields = SplitFields(request);
  for (const std::string& field : fields) {
    if (!Usable(field)) return kFailed;
  }
  const std::string& step = fields.front();
  if (step == kShortcut && fields.size() == 4 && (fields[3] == "0" || fields[3] == "1")) {
    const std::string link = steps.CreateDesktopShortcut(fields[1], fields[2], fields[3] == "1");
    return link.empty() ? std::string(kFailed) : std::string(kOk) + kSeparator + link;
  }
  if (step == kLaunch && fields.size() == 2) return steps.Launch(fields[1]) ? kOk : kFailed;
  if (step == kOpen && fields.size() == 2) return steps.OpenAddress(fields[1]) ? kOk : kFailed;
  return kFailed;
}

}  // namespace zipsetup
