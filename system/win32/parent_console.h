// The console of the process that started us. A GUI program started from cmd
// or PowerShell has no console of its own, and its standard output leads
// nowhere unless its parent handed it one: it writes to its parent's console
// by attaching to it, and only when the parent has one.
#pragma once

#include <windows.h>

#include <string>

#include "system/win32/unique_handle.h"

namespace zipsetup::win32 {

class ParentConsole {
 public:
  // Attaches to the parent's console when it has one.
  ParentConsole();
  ~ParentConsole();  // detaches when it attached
  ParentConsole(const ParentConsole&) = delete;
  ParentConsole& operator=(const ParentConsole&) = delete;

  // Whether the parent has a console (else WriteLine does nothing).
  bool attached() const { return attached_; }

  // One line: as UTF-8 to the standard output the parent handed us when that
  // is a file or a pipe (the caller redirected it), else to the console.
  // A line that cannot be written is lost.
  void WriteLine(const std::string& line);

 private:
  bool attached_ = false;
  bool detach_ = false;          // we attached, so we detach
  HANDLE redirected_ = nullptr;  // the parent's file or pipe: the parent's to close
  UniqueFileHandle console_;     // the console's screen buffer, opened by us
};

}  // namespace zipsetup::win32
