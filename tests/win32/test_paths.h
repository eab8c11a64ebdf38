// Where the Windows tests find their helpers, and scratch files they remove.
#pragma once

#include <string>

namespace zipsetup::testing {

// The folder of the running test program, with a trailing backslash.
std::string TestProgramFolder();

// A new empty folder below the temporary folder, named with `stem`; removed
// with its content when the object goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& stem);
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  ~TempFolder();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The file's bytes read as UTF-16 text, as UTF-8; empty when unreadable.
std::string ReadUtf16File(const std::string& path);

}  // namespace zipsetup::testing
