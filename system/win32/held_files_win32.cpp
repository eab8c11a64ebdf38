// Files that other programs hold open, found before a run replaces them, and
// the programs that hold them as the Restart Manager names them; and the
// removal at the next restart of copies that are still held when a run ends. rstrtmgr.dll
// is loaded from the system folder when first needed, never imported: the
// setup starts without it, and where it is missing the files are still found,
// only without the programs' names.
#include <windows.h>
// After windows.h, whose types it uses.
#include <restartmanager.h>

#include <string>
#include <vector>

#include "system/win32/long_path.h"
#include "system/win32/services_win32.h"
#include "system/win32/system_library_win32.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {

namespace {

using RmStartSessionFn = DWORD(WINAPI*)(DWORD*, DWORD, WCHAR*);
using RmRegisterResourcesFn = DWORD(WINAPI*)(DWORD, UINT, LPCWSTR*, UINT, RM_UNIQUE_PROCESS*, UINT,
                                             LPCWSTR*);
using RmGetListFn = DWORD(WINAPI*)(DWORD, UINT*, UINT*, RM_PROCESS_INFO*, LPDWORD);
using RmEndSessionFn = DWORD(WINAPI*)(DWORD);

// The Restart Manager's functions, looked up once per query.
class RestartManager {
 public:
  RestartManager() : module_(LoadSystemLibrary(L"rstrtmgr.dll")) {
    start_ = LookUpFunction<RmStartSessionFn>(module_.get(), "RmStartSession");
    register_ = LookUpFunction<RmRegisterResourcesFn>(module_.get(), "RmRegisterResources");
    list_ = LookUpFunction<RmGetListFn>(module_.get(), "RmGetList");
    end_ = LookUpFunction<RmEndSessionFn>(module_.get(), "RmEndSession");
  }

  // The programs that hold `path` open; empty when the system cannot tell.
  std::vector<std::string> Holders(const std::wstring& path) const {
    std::vector<std::string> names;
    if (!start_ || !register_ || !list_ || !end_) return names;
    DWORD session = 0;
    WCHAR key[CCH_RM_SESSION_KEY + 1] = {};
    if (start_(&session, 0, key) != ERROR_SUCCESS) return names;
    // The session is ended on every way out: each one left open takes one
    // of the few the system allows at once.
    struct Session {
      RmEndSessionFn end;
      DWORD handle;
      ~Session() { end(handle); }
    } const open{end_, session};
    LPCWSTR files[] = {path.c_str()};
    if (register_(session, 1, files, 0, nullptr, 0, nullptr) != ERROR_SUCCESS) return names;
    // A program may start between the two calls: asked again with room to spare.
    std::vector<RM_PROCESS_INFO> found(4);
    for (int attempt = 0; attempt < 3; ++attempt) {
      UINT needed = 0;
      UINT count = static_cast<UINT>(found.size());
      DWORD reasons = 0;
      const DWORD status = list_(session, &needed, &count, found.data(), &reasons);
      if (status == ERROR_MORE_DATA) {
        found.resize(needed + 4);
        continue;
      }
      if (status != ERROR_SUCCESS) return names;
      for (UINT i = 0; i < count && i < found.size(); ++i) {
        found[i].strAppName[CCH_RM_MAX_APP_NAME] = L'\0';
        names.push_back(Narrow(found[i].strAppName));
      }
      break;
    }
    return names;
  }

 private:
  UniqueModule module_;
  RmStartSessionFn start_ = nullptr;
  RmRegisterResourcesFn register_ = nullptr;
  RmGetListFn list_ = nullptr;
  RmEndSessionFn end_ = nullptr;
};

// Whether another program holds `path` so that it cannot be replaced now.
bool IsHeld(const std::wstring& path) {
  // Writing and no sharing: any other open handle, a running program's
  // image among them, refuses this.
  UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file) return false;
  const DWORD error = ::GetLastError();
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

}  // namespace

std::vector<HeldFile> Win32SystemServices::HeldFiles(const std::vector<std::string>& paths) {
  std::vector<HeldFile> held;
  std::vector<std::wstring> long_paths;
  for (const std::string& path : paths) {
    std::wstring long_path = LongPath(path);
    if (!IsHeld(long_path)) continue;
    held.push_back({path, {}});
    long_paths.push_back(std::move(long_path));
  }
  if (held.empty()) return held;
  const RestartManager manager;
  for (size_t i = 0; i < held.size(); ++i) {
    // The Restart Manager takes plain full paths.
    held[i].programs = manager.Holders(Widen(DisplayPath(long_paths[i])));
  }
  return held;
}

bool Win32SystemServices::DeleteAtRestart(const std::string& path) {
  // The plain full path: the session manager reads the name at boot.
  return ::MoveFileExW(Widen(DisplayPath(LongPath(path))).c_str(), nullptr,
                       MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
}

}  // namespace zipsetup::win32
