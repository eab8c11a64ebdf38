// Helpers shared by the core tests: a scratch folder and whole-file I/O.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace zipsetup::testing {

// A new empty folder below the system's temporary folder, removed with all
// its content when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  ~ScratchDir();

  const std::string& path() const { return path_; }
  // path() joined with a relative name, using the platform's separator.
  std::string Join(std::string_view name) const;

 private:
  std::string path_;
};

// Everything below `root`: relative path ("a/b.txt") -> content, "<dir>",
// "-> target" for a link (never followed), or "<special>" (a FIFO, a device).
// Empty when `root` is missing.
std::map<std::string, std::string> TreeSnapshot(const std::string& root);

// Makes a symbolic link; false where the system cannot (Wine makes none), so
// a test leaves that case out there.
bool MakeTestLink(const std::string& target, const std::string& link, bool folder);

void WriteWholeFile(const std::string& path, std::string_view bytes);
// Fails the current test (and gives "") when the file cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace zipsetup::testing
