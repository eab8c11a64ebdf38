// Starting programs: directly, or through the shell's elevation prompt.

#include <windows.h>
// windows.h first: the other system headers build on it.
#include <shellapi.h>

#include <optional>
#include <string>
#include <vector>

#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {
namespace {

std::string QuotedWhenSpaced(const std::string& part) {
  const bool spaced = part.find(' ') != std::string::npos;
  const bool quoted = part.find('"') != std::string::npos;
  return spaced && !quoted ? "\"" + part + "\"" : part;
}

}  // namespace

bool IsFullPath(const std::wstring& path) {
  if (path.size() >= 3 && path[1] == L':' && (path[2] == L'\\' || path[2] == L'/')) return true;
  return path.size() >= 2 && path[0] == L'\\' && path[1] == L'\\';
}

std::string ProgramCommandLine(const std::string& exe, const std::string& parameters) {
  return QuotedWhenSpaced(exe) + " " + QuotedWhenSpaced(parameters);
}

std::string Win32SystemServices::SystemProgramPath(const std::string& name) {
  wchar_t folder[MAX_PATH] = {};
  const UINT n = ::GetSystemDirectoryW(folder, MAX_PATH);
  if (n == 0 || n >= MAX_PATH) return {};
  return Narrow(folder) + "\\" + name;
}

std::optional<int> Win32SystemServices::RunProgram(const std::string& exe,
                                                   const std::string& parameters,
                                                   Visibility visibility, Waiting waiting) {
  // Named by its full path only: a bare name would be searched for, the
  // setup's own folder (often Downloads) first.
  const std::wstring application = Widen(exe);
  if (!IsFullPath(application)) return std::nullopt;
  // CreateProcessW may write into the command line, so it gets its own buffer.
  std::wstring text = Widen(ProgramCommandLine(exe, parameters));
  std::vector<wchar_t> command_line(text.begin(), text.end());
  command_line.push_back(L'\0');

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  if (visibility == Visibility::kHidden) {
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
  }
  PROCESS_INFORMATION info{};
  if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, FALSE,
                        NORMAL_PRIORITY_CLASS, nullptr, nullptr, &startup, &info)) {
    return std::nullopt;
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  if (waiting == Waiting::kUntilExit) ::WaitForSingleObject(process.get(), INFINITE);
  // Asked by waiting, not by STILL_ACTIVE, so an exit code of 259 passes unchanged.
  if (::WaitForSingleObject(process.get(), 0) == WAIT_TIMEOUT) return 0;
  DWORD exit_code = 0;
  if (!::GetExitCodeProcess(process.get(), &exit_code)) return std::nullopt;
  return static_cast<int>(exit_code);
}

bool StartThroughElevationPrompt(NativeWindow owner, const std::string& file,
                                 const std::string& parameters, Visibility visibility,
                                 UniqueHandle* process) {
  const std::wstring wfile = Widen(file);
  if (!IsFullPath(wfile)) return false;  // never a name the shell would search for
  const std::wstring wparameters = Widen(parameters);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  // NOASYNC: return only once the launch (and the consent prompt) is over;
  // FLAG_NO_UI: a declined prompt or a failed start shows nothing.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  if (process) info.fMask |= SEE_MASK_NOCLOSEPROCESS;
  info.hwnd = reinterpret_cast<HWND>(owner);
  info.lpVerb = L"runas";
  info.lpFile = wfile.c_str();
  info.lpParameters = wparameters.c_str();
  info.lpDirectory = nullptr;
  info.nShow = visibility == Visibility::kShown ? SW_SHOWNORMAL : SW_HIDE;
  const bool started = ::ShellExecuteExW(&info) != FALSE;
  if (process) process->reset(info.hProcess);
  return started;
}

bool Win32SystemServices::RunElevated(NativeWindow owner, const std::string& file,
                                      const std::string& parameters, Visibility visibility,
                                      ProcessHandle handle) {
  // The handle is only asked for; nobody waits on it.
  UniqueHandle process;
  return StartThroughElevationPrompt(owner, file, parameters, visibility,
                                     handle == ProcessHandle::kRequested ? &process : nullptr);
}

bool Win32SystemServices::RunAsAdministrator(NativeWindow owner, const std::string& file,
                                             const std::string& parameters, Visibility visibility,
                                             Waiting waiting) {
  if (IsAdministrator()) return RunProgram(file, parameters, visibility, waiting) == 0;
  // Waiting asks for the process handle, which the elevated start closes at once.
  return RunElevated(
      owner, file, parameters, visibility,
      waiting == Waiting::kUntilExit ? ProcessHandle::kRequested : ProcessHandle::kNotRequested);
}

}  // namespace zipsetup::win32
