#include "system/win32/parent_console.h"

#include "system/win32/utf.h"

namespace zipsetup::win32 {

ParentConsole::ParentConsole() {
  // Looked at before attaching: what the parent handed over at the start.
  const HANDLE output = ::GetStdHandle(STD_OUTPUT_HANDLE);
  if (::AttachConsole(ATTACH_PARENT_PROCESS)) {
    detach_ = true;
  } else if (::GetLastError() != ERROR_ACCESS_DENIED) {
    return;  // the parent has no console
  }
  // Attached now, or already (a console given at the start, which Wine
  // does for a child of a console program): either serves.
  attached_ = true;
  const DWORD type =
      output && output != INVALID_HANDLE_VALUE ? ::GetFileType(output) : FILE_TYPE_UNKNOWN;
  if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE) {
    redirected_ = output;
    return;
  }
  console_.reset(::CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr));
}

ParentConsole::~ParentConsole() {
  console_.reset();
  if (detach_) ::FreeConsole();
}

void ParentConsole::WriteLine(const std::string& line) {
  if (redirected_) {
    const std::string bytes = line + "\r\n";
    DWORD written = 0;
    ::WriteFile(redirected_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  } else if (console_) {
    // Through the console's own text: right in every code page.
    const std::wstring text = Widen(line) + L"\r\n";
    DWORD written = 0;
    ::WriteConsoleW(console_.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                    nullptr);
  }
}

}  // namespace zipsetup::win32
