// Starts a program with its command line exactly as written, waits for it
// and ends with its exit status: a deployment tool's view of the setup. Wine
// re-quotes the arguments that a Linux shell gives a Windows program
// (/DIR="C:\A B" arrives as "/DIR=\"C:\A B\""), so the end-to-end tests hand
// the setup's command line over in a file instead.
//
//   launch [no-console] PROGRAM COMMAND_LINE_FILE
//
// The program's command line is PROGRAM in double quotes, a space, then the
// file's content (UTF-8, a final line end dropped). The program inherits this
// launcher's standard output and error, so what it writes to its parent's
// console lands in the launcher's output. The launcher has a console, as cmd
// has (Wine gives none to a program whose output is no terminal: it makes
// one then); with no-console it gives up its console instead, so the
// program's parent has none.
//
// On stderr: "window: CLASS: TITLE" once for each visible top-level window of
// the program while it runs, then "exit N". A program still running after
// two minutes is ended ("timeout", exit status 124).
#include <windows.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "system/win32/unique_handle.h"

namespace {

using zipsetup::win32::UniqueFileHandle;
using zipsetup::win32::UniqueHandle;

constexpr DWORD kTimeoutMs = 120000;
constexpr DWORD kPollMs = 10;

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

void Say(const std::string& line) {
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
}

bool ReadCommandLine(const wchar_t* path, std::string& text) {
  const UniqueFileHandle file(CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return false;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(file.get(), buffer, sizeof buffer, &n, nullptr) && n > 0) text.append(buffer, n);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return true;
}

// A handle of ours that the child may inherit: a copy, marked inheritable.
HANDLE InheritableCopy(DWORD which, std::vector<UniqueHandle>& keep) {
  const HANDLE original = GetStdHandle(which);
  HANDLE copy = nullptr;
  if (!original || original == INVALID_HANDLE_VALUE ||
      !DuplicateHandle(GetCurrentProcess(), original, GetCurrentProcess(), &copy, 0, TRUE,
                       DUPLICATE_SAME_ACCESS)) {
    return nullptr;
  }
  keep.emplace_back(copy);
  return copy;
}

struct Watch {
  DWORD pid;
  std::set<HWND>* seen;
};

BOOL CALLBACK NoteWindow(HWND window, LPARAM param) {
  const Watch& watch = *reinterpret_cast<Watch*>(param);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != watch.pid || !IsWindowVisible(window) || !watch.seen->insert(window).second) {
    return TRUE;
  }
  wchar_t name[256] = {};
  wchar_t title[512] = {};
  GetClassNameW(window, name, 256);
  GetWindowTextW(window, title, 512);
  Say("window: " + Narrow(name) + ": " + Narrow(title));
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  int first = 1;
  const bool no_console = argc > 1 && std::wstring(argv[1]) == L"no-console";
  if (no_console) ++first;
  if (argc - first != 2) {
    Say("usage: launch [no-console] PROGRAM COMMAND_LINE_FILE");
    return 2;
  }
  std::string arguments;
  if (!ReadCommandLine(argv[first + 1], arguments)) {
    Say("cannot read " + Narrow(argv[first + 1]));
    return 2;
  }
  std::wstring command_line = L"\"" + std::wstring(argv[first]) + L"\" " + Widen(arguments);

  std::vector<UniqueHandle> inherited;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = InheritableCopy(STD_INPUT_HANDLE, inherited);
  startup.hStdOutput = InheritableCopy(STD_OUTPUT_HANDLE, inherited);
  startup.hStdError = InheritableCopy(STD_ERROR_HANDLE, inherited);
  // After the copies: a new console takes over the standard handles.
  DWORD attached[1];
  if (no_console) {
    FreeConsole();
  } else if (GetConsoleProcessList(attached, 1) == 0) {
    // Wine leaves a program whose output is no terminal half attached: let
    // go of that first.
    FreeConsole();
    if (!AllocConsole()) {
      Say("cannot make a console: error " + std::to_string(GetLastError()));
      return 2;
    }
    // Out of the way of the clicks on the setup's window.
    if (const HWND console = GetConsoleWindow()) ShowWindow(console, SW_HIDE);
  }

  PROCESS_INFORMATION process{};
  if (!CreateProcessW(argv[first], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    Say("cannot start the program: error " + std::to_string(GetLastError()));
    return 2;
  }
  const UniqueHandle child(process.hProcess);
  const UniqueHandle thread(process.hThread);
  inherited.clear();  // the child has its copies

  std::set<HWND> seen;
  Watch watch{process.dwProcessId, &seen};
  const ULONGLONG end = GetTickCount64() + kTimeoutMs;
  while (WaitForSingleObject(child.get(), kPollMs) == WAIT_TIMEOUT) {
    EnumWindows(NoteWindow, reinterpret_cast<LPARAM>(&watch));
    if (GetTickCount64() > end) {
      TerminateProcess(child.get(), 124);
      Say("timeout");
      return 124;
    }
  }
  DWORD status = 0;
  GetExitCodeProcess(child.get(), &status);
  Say("exit " + std::to_string(status));
  return static_cast<int>(status);
}
