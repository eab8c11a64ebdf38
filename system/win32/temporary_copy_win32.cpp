// A program that must remove its own file hands that last step to a copy of
// itself: a running program's file cannot be deleted. The copy lives in a
// folder of its own, made fresh in the temporary folder and writable by this
// user, the administrators and the system only: the loader looks beside a
// program first, and the shared temporary folder is anyone's to write. The
// copy's file is opened for deletion on close by a handle that only the copy
// inherits, so the system removes the file once the copy ends; before that,
// the copy moves it out of its folder and removes the folder. The copy also
// inherits a handle of its starter, to wait for it to end.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "system/os_basics.h"
#include "system/path.h"
#include "system/scope_exit.h"
#include "system/win32/private_access_win32.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {
namespace {

// The environment variables that give the copy its starter's handle and the
// handle that deletes its own file.
constexpr wchar_t kStarterVariable[] = L"ZIPSETUP_STARTER_PROCESS";
constexpr wchar_t kKeeperVariable[] = L"ZIPSETUP_COPY_FILE";
// New names tried for the copy's folder before giving up (each is random; a
// name that exists is never reused, whoever made it).
constexpr int kFolderAttempts = 8;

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

// The handle number an inherited variable names; null when it is not set.
HANDLE InheritedHandle(const wchar_t* variable) {
  wchar_t value[32] = {};
  const DWORD n = ::GetEnvironmentVariableW(variable, value, 32);
  if (n == 0 || n >= 32) return nullptr;
  wchar_t* end = nullptr;
  const unsigned long long number = std::wcstoull(value, &end, 10);
  if (end == value || *end != L'\0') return nullptr;
  return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(number));
}

// Written as std::to_string does it: std::to_wstring would pull the C
// library's whole wide printf into the program.
std::wstring HandleText(HANDLE handle) {
  return Widen(std::to_string(reinterpret_cast<uintptr_t>(handle)));
}

// Makes a new folder with a random name in `parent`, which only this user,
// the administrators and the system may change (no rights inherited from the
// parent). Never an existing folder: CreateDirectory fails on any name that
// is taken. The folder's path, or empty when none could be made.
std::string MakePrivateFolder(const std::string& parent) {
  PrivateAccess access(PrivateAccess::Inheritance::kToContents);
  if (!access.valid()) return {};
  for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
    const std::string folder = TempFileName("", parent, "~zs", "", 12);
    if (::CreateDirectoryW(Widen(folder).c_str(), access.attributes())) return folder;
    if (::GetLastError() != ERROR_ALREADY_EXISTS) return {};
  }
  return {};
}

// Copies `from` into `to`, a file opened for writing. False on any failure.
bool CopyBytes(const std::wstring& from, HANDLE to) {
  const UniqueFileHandle source(::CreateFileW(from.c_str(), GENERIC_READ,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
  if (!source) return false;
  std::vector<unsigned char> buffer(64 * 1024);
  for (;;) {
    DWORD read = 0;
    if (!::ReadFile(source.get(), buffer.data(), static_cast<DWORD>(buffer.size()), &read,
                    nullptr)) {
      return false;
    }
    if (read == 0) return true;
    DWORD written = 0;
    if (!::WriteFile(to, buffer.data(), read, &written, nullptr) || written != read) return false;
  }
}

// Copies this program's file into `folder` under its own name. The copy is
// made by the handle that deletes it on close (inheritable, so that the copy
// goes with the last handle to it), before a byte is in it: wherever this
// process or the copy is stopped, the system removes the file. The handle,
// empty when the copy cannot be made (nothing is left then); `copy` is set
// to the copy's path.
UniqueFileHandle CopyOwnFile(const std::string& folder, std::string& copy) {
  const std::string own = ModuleFileName();
  copy = JoinPath(folder, std::string(LastComponent(own)));
  const std::wstring wcopy = Widen(copy);
  SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
  // Never over an existing file. Read and delete sharing: the system opens
  // the file to start it; write sharing for the writer below only, which is
  // gone before the copy starts. Delete access also lets the copy move its
  // file out of its folder.
  UniqueFileHandle keeper(::CreateFileW(
      wcopy.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &inheritable,
      CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
  if (!keeper) return keeper;
  // A second handle writes: the system will not start a program from a file
  // that a handle may write to, and the keeper must stay open until the end.
  const UniqueFileHandle writer(::CreateFileW(wcopy.c_str(), GENERIC_WRITE,
                                              FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!writer || !CopyBytes(Widen(own), writer.get())) return UniqueFileHandle();
  return keeper;
}

// Starts `copy` with `parameters`, handing it `inherited` and nothing else.
// False when it cannot be started.
bool StartCopy(const std::string& copy, const std::string& parameters,
               const std::vector<HANDLE>& inherited) {
  std::wstring text = Widen(ProgramCommandLine(copy, parameters));
  std::vector<wchar_t> command_line(text.begin(), text.end());
  command_line.push_back(L'\0');
  // The copy works from the temporary folder: a working folder inside the
  // folder being removed would keep that folder in use, and one inside its
  // own folder would keep that.
  const std::wstring working_folder = Widen(ParentFolder(ParentFolder(copy)));
  const InheritOnly inherit(inherited);
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = inherit.get() ? sizeof startup : sizeof startup.StartupInfo;
  startup.lpAttributeList = inherit.get();
  PROCESS_INFORMATION info{};
  const DWORD flags = NORMAL_PRIORITY_CLASS | (inherit.get() ? EXTENDED_STARTUPINFO_PRESENT : 0);
  if (!::CreateProcessW(Widen(copy).c_str(), command_line.data(), nullptr, nullptr, TRUE, flags,
                        nullptr, working_folder.c_str(), &startup.StartupInfo, &info)) {
    return false;
  }
  const UniqueHandle process(info.hProcess);
  const UniqueHandle thread(info.hThread);
  return true;
}

}  // namespace

bool Win32RemovalServices::StartTemporaryCopy(const std::string& parameters) {
  wchar_t temp_folder[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp_folder);
  if (n == 0 || n > MAX_PATH) return false;
  const std::string folder = MakePrivateFolder(Narrow(temp_folder));
  if (folder.empty()) return false;
  const std::wstring wfolder = Widen(folder);
  // Whatever fails below, the folder goes with what this run put there (the
  // keeper's close removes the file first, as it is declared later).
  const ScopeExit remove_folder([&wfolder] { ::RemoveDirectoryW(wfolder.c_str()); });

  std::string copy;
  const UniqueFileHandle keeper = CopyOwnFile(folder, copy);
  if (!keeper) return false;
  // Should the system keep the file after all (a crash), it goes at the next
  // restart where we may arrange that, and its folder after it.
  bool administrator = false;
  try {
    administrator = IsAdministrator();
  } catch (const std::exception&) {
    // Not known: no restart entry, the close alone removes the copy.
  }
  if (administrator) {
    DeleteAtRestart(copy);
    DeleteAtRestart(folder);
  }

  UniqueHandle starter;
  if (!::DuplicateHandle(::GetCurrentProcess(), ::GetCurrentProcess(), ::GetCurrentProcess(),
                         starter.put(), SYNCHRONIZE, TRUE, 0)) {
    return false;  // the keeper's close removes the copy
  }
  const ScopedVariable starter_variable(kStarterVariable, HandleText(starter.get()));
  const ScopedVariable keeper_variable(kKeeperVariable, HandleText(keeper.get()));
  // The copy holds its own inherited handles once started and removes its
  // folder itself (LeaveOwnFolder); ours close on return, and the folder's
  // removal here fails harmlessly while the copy's file is in it.
  return StartCopy(copy, parameters, {keeper.get(), starter.get()});
}

bool Win32RemovalServices::WaitForStarter(int max_ms) {
  const HANDLE starter = InheritedHandle(kStarterVariable);
  if (!starter) return false;
  return ::WaitForSingleObject(starter, max_ms < 0 ? INFINITE : static_cast<DWORD>(max_ms)) ==
         WAIT_OBJECT_0;
}

void Win32RemovalServices::LeaveOwnFolder() {
  const HANDLE keeper = InheritedHandle(kKeeperVariable);
  if (!keeper) return;
  const std::string own = ModuleFileName();
  const std::string folder = ParentFolder(own);
  wchar_t temp_folder[MAX_PATH + 1] = {};
  const DWORD n = ::GetTempPathW(MAX_PATH + 1, temp_folder);
  if (folder.empty() || n == 0 || n > MAX_PATH) return;
  // A running program's file can be renamed, not deleted: beside the folder
  // under a new name, it is no longer in the way of the folder's removal and
  // still goes when the keeper closes at our end. Nothing is loaded from it
  // any more, so where it lies no longer matters.
  const std::wstring aside = Widen(TempFileName("tmp", Narrow(temp_folder), "~zs", "", 12));
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + aside.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(aside.size() * sizeof(wchar_t));
  std::copy(aside.begin(), aside.end(), rename->FileName);
  if (!::SetFileInformationByHandle(keeper, FileRenameInfo, rename,
                                    static_cast<DWORD>(buffer.size()))) {
    return;  // the folder stays, with the restart entry where one was made
  }
  ::RemoveDirectoryW(Widen(folder).c_str());
}

}  // namespace zipsetup::win32
