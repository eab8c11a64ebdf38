#include "ui/win32/last_error.h"

#include <windows.h>

#include "system/error.h"

namespace zipsetup::ui::win32 {

void ThrowLastError(const std::string& what, const char* call) {
  const DWORD code = ::GetLastError();
  std::string text = "Cannot " + what + " (";
  if (call) text += std::string(call) + " ";
  throw Error(text + "error " + std::to_string(code) + ")");
}

}  // namespace zipsetup::ui::win32
