// A program that must remove its own file hands that last step to a copy of
// itself: a running program's file cannot be deleted. The copy lives in the
// temporary folder, opened for deletion on close by a handle that only the
// copy inherits, so the system removes the copy's file once the copy ends.
// The copy also inherits a handle of its starter, to wait for it to end.
#include <windows.h>

#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "system/os_basics.h"
#include "system/path.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {
namespace {

// The environment variable that gives the copy its starter's handle.
constexpr wchar_t kStarterVariable[] = L"ZIPSETUP_STARTER_PROCESS";

// Sets an environment variable for as long as it exists; the earlier state
// comes back after.
class ScopedVariable {
 public:
  ScopedVariable(const wchar_t* name, const std::wstring& value) : name_(name) {
    ::SetEnvironmentVariableW(name_, value.c_str());
  }
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { ::SetEnvironmentVariableW(name_, nullptr); }

 private:
  const wchar_t* name_;
};

// The attribute list that limits what a new process inherits to `handles`.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    if (!::InitializeProcThreadAttributeList(list_, 1, 0, &size)) {
      list_ = nullptr;
      return;
    }
    if (!::UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      ::DeleteProcThreadAttributeList(list_);
      list_ = nullptr;
    }
  }
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  ~InheritOnly() {
    if (list_) ::DeleteProcThreadAttributeList(list_);
  }
  // Null when the system has no such list: the process then inherits every
  // inheritable handle, and ours are the only ones we make inheritable.
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return list_; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
};

}  // namespace

bool Win32RemovalServices::StartTemporaryCopy(const std::string& parameters) {
  const std::string own = ModuleFileName();
  wchar_t temp_folder[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp_folder);
  if (n == 0 || n > MAX_PATH) return false;
  const std::string copy = TempFileName("exe", Narrow(temp_folder), "~zs", "", 8);
  const std::wstring wcopy = Widen(copy);
  // Never over an existing file; a plain file, so it can be opened for
  // deletion (a read-only one cannot).
  if (!::CopyFileW(Widen(own).c_str(), wcopy.c_str(), TRUE)) return false;
  ::SetFileAttributesW(wcopy.c_str(), FILE_ATTRIBUTE_NORMAL);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  // Read and delete sharing: the system opens the file to start it.
  const UniqueFileHandle keeper(::CreateFileW(wcopy.c_str(), DELETE,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, &inheritable,
                                              OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!keeper) {
    ::DeleteFileW(wcopy.c_str());
    return false;
  }
  // Should the system keep the file after all (a crash), it goes at the next
  // restart where we may arrange that.
  bool administrator = false;
  try {
    administrator = IsAdministrator();
  } catch (const std::exception&) {
    // Not known: no restart entry, the close alone removes the copy.
  }
  if (administrator) DeleteAtRestart(copy);

  UniqueHandle starter;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(),
                         starter.put(), SYNCHRONIZE, TRUE, 0)) {
    return false;  // the keeper's close removes the copy
  }
  // Written as std::to_string does it: std::to_wstring would pull the C
  // library's whole wide printf into the program.
  const ScopedVariable variable(kStarterVariable,
                                Widen(std::to_string(reinterpret_cast<uintptr_t>(starter.get()))));

  std::wstring text = Widen(ProgramCommandLine(copy, parameters));
  std::vector<wchar_t> command_line(text.begin(), text.end());
  command_line.push_back(L'\0');
  // The copy works from the temporary folder: a working folder inside the
  // folder being removed would keep that folder in use.
  const std::wstring working_folder = Widen(ParentFolder(copy));
  const InheritOnly inherit({keeper.get(), starter.get()});
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = inherit.get() ? sizeof startup : sizeof startup.StartupInfo;
  startup.lpAttributeList = inherit.get();
  PROCESS_INFORMATION info{};
  const DWORD flags = NORMAL_PRIORITY_CLASS | (inherit.get() ? EXTENDED_STARTUPINFO_PRESENT : 0);
  if (!::CreateProcessW(wcopy.c_str(), command_line.data(), nullptr, nullptr, TRUE, flags, nullptr,
                        working_folder.c_str(), &startup.StartupInfo, &info)) {
    return false;
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  // The copy holds its own inherited handles now; ours close on return.
  return true;
}

bool Win32RemovalServices::WaitForStarter(int max_ms) {
  wchar_t value[32] = {};
  const DWORD n = ::GetEnvironmentVariableW(kStarterVariable, value, 32);
  if (n == 0 || n >= 32) return false;
  wchar_t* end = nullptr;
  const unsigned long long number = std::wcstoull(value, &end, 10);
  if (end == value || *end != L'\0') return false;
  const HANDLE starter = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
  return ::WaitForSingleObject(starter, max_ms < 0 ? INFINITE : static_cast<DWORD>(max_ms)) ==
         WAIT_OBJECT_0;
}

bool Win32RemovalServices::DeleteAtRestart(const std::string& path) {
  return ::MoveFileExW(Widen(path).c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

}  // namespace zipsetup::win32
