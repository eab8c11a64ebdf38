// Runs a function when the scope ends, however it ends, unless released:
// for the one-off undo steps that have no owner type of their own.
#pragma once

#include <utility>

namespace zipsetup {

template <typename F>
class ScopeExit {
 public:
  explicit ScopeExit(F f) : f_(std::move(f)) {}
  ScopeExit(const ScopeExit&) = delete;
  ScopeExit& operator=(const ScopeExit&) = delete;
  ~ScopeExit() {
    if (active_) f_();
  }
  // The step is not needed any more.
  void release() { active_ = false; }

 private:
  F f_;
  bool active_ = true;
};

}  // namespace zipsetup
