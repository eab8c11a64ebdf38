// The desktop shortcut, written by the shell's own link object.

#include <windows.h>
// windows.h first: the other system headers build on it.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

#include "system/path.h"
#include "system/win32/com_ptr.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {
namespace {

// The current user's own desktop, or the one all users share; empty when
// unknown.
std::string DesktopFolder(Desktop desktop) {
  const int csidl =
      desktop == Desktop::kCommon ? CSIDL_COMMON_DESKTOPDIRECTORY : CSIDL_DESKTOPDIRECTORY;
  UniqueCoTaskMem id_list;
  if (FAILED(::SHGetSpecialFolderLocation(nullptr, csidl,
                                          reinterpret_cast<PIDLIST_ABSOLUTE*>(id_list.put())))) {
    return {};
  }
  wchar_t path[MAX_PATH] = {};
  if (!::SHGetPathFromIDListW(static_cast<PCIDLIST_ABSOLUTE>(id_list.get()), path)) return {};
  return Narrow(path);
}

}  // namespace

std::string Win32SystemServices::CreateDesktopShortcut(const std::string& target,
                                                       const std::string& title, bool run_as_admin,
                                                       Desktop desktop) {
  // A shortcut is a courtesy: nothing here may stop the installation.
  try {
    ComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr,
                                  CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IShellLinkW,
                                  link.put_void()))) {
      return {};
    }
    const auto file = link.As<IPersistFile>();
    const auto data = link.As<IShellLinkDataList>();
    if (!file || !data) return {};

    // The link object's own results are not examined: the caller is told the
    // path that was to be written.
    link->SetPath(Widen(target).c_str());
    link->SetWorkingDirectory(Widen(PathFolder(target)).c_str());
    const std::string folder = DesktopFolder(desktop);
    if (folder.empty()) return {};
    if (run_as_admin) {
      DWORD flags = 0;
      data->GetFlags(&flags);
      data->SetFlags(flags | SLDF_RUNAS_USER);
    }
    const std::string path = folder + "\\" + title + ".lnk";
    file->Save(Widen(path).c_str(), FALSE);
    return path;
  } catch (...) {
  }
  return {};
}

}  // namespace zipsetup::win32
