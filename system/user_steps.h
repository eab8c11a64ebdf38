// What the setup does for the person at the desktop, never with rights it
// was given for the install: the desktop shortcut, starting the application
// and opening web pages. An elevated restart hands these back to the
// unelevated setup that started it, which does them as the user who started
// the setup (on that user's desktop, in that user's browser); so an
// application never starts elevated, and files it makes belong to its user.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include "system/services.h"

namespace zipsetup {

// The switch (without its "/") by which an elevated restart learns the
// channel to its starter: "/HANDBACK=<name>". Not for people to type.
inline constexpr char kHandBackSwitch[] = "HANDBACK";

class UserSteps {
 public:
  virtual ~UserSteps() = default;
  // Writes the shortcut on the user's own desktop
  // (SystemServices::CreateDesktopShortcut): the link's path, or empty when
  // none could be formed.
  virtual std::string CreateDesktopShortcut(const std::string& target, const std::string& title,
                                            bool run_as_admin) = 0;
  // Starts `executable` (a full path), shown, without waiting. False when it
  // could not be started.
  virtual bool Launch(const std::string& executable) = 0;
  // Opens a web address with the system's handler. False when it could not.
  virtual bool OpenAddress(const std::string& address) = 0;
};

// The steps done by this process itself, through its services; web pages
// through `open_address`, which throws when a page cannot be opened.
class DirectUserSteps : public UserSteps {
 public:
  DirectUserSteps(SystemServices& services, std::function<void(const std::string&)> open_address)
      : services_(services), open_address_(std::move(open_address)) {}
  std::string CreateDesktopShortcut(const std::string& target, const std::string& title,
                                    bool run_as_admin) override;
  bool Launch(const std::string& executable) override;
  bool OpenAddress(const std::string& address) override;

 private:
  SystemServices& services_;
  std::function<void(const std::string&)> open_address_;
};

// One request and its answer with the process at the other end.
class UserStepsChannel {
 public:
  virtual ~UserStepsChannel() = default;
  // Sends `request` and returns the answer; nothing when the channel failed.
  virtual std::optional<std::string> Exchange(const std::string& request) = 0;
};

// The steps sent over a channel, done by the process at its other end. When
// the channel fails (or there is none), a step fails: it is never done here
// instead, where it would run with the wrong rights or as the wrong user.
class HandedBackUserSteps : public UserSteps {
 public:
  // `channel` may be null (no process to hand back to); it must outlive this.
  explicit HandedBackUserSteps(UserStepsChannel* channel) : channel_(channel) {}
  std::string CreateDesktopShortcut(const std::string& target, const std::string& title,
                                    bool run_as_admin) override;
  bool Launch(const std::string& executable) override;
  bool OpenAddress(const std::string& address) override;

 private:
  // The answer's fields after "ok"; nothing when the step failed.
  std::optional<std::string> Ask(std::initializer_list<std::string> fields);
  UserStepsChannel* channel_;
};

// The other end of a channel: does what `request` asks through `steps` and
// returns the answer to send back. A request that is not one of the three
// steps, or whose fields cannot be what a step takes, is refused undone.
std::string AnswerUserStep(const std::string& request, UserSteps& steps);

}  // namespace zipsetup
