// The exception our code throws: a message and nothing more.
//
// std::runtime_error keeps its message in the library's older reference-counted
// string, which brings a second string implementation (about 40 KB) into every
// Windows program; this one keeps an ordinary std::string.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace zipsetup {

class Error : public std::exception {
 public:
  explicit Error(std::string what) : what_(std::move(what)) {}
  const char* what() const noexcept override { return what_.c_str(); }

 private:
  std::string what_;
};

}  // namespace zipsetup
