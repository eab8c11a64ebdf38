// The target of a shell link, read by the shell's own link object: a link's
// file format is the shell's, and only the object reads every form of it.
// Apart from the writing of links, which Setup.exe carries: only the
// uninstaller asks whose a shortcut is.

#include <windows.h>
// windows.h first: the other system headers build on it.
#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <optional>
#include <string>

#include "system/win32/com_ptr.h"
#include "system/win32/services_win32.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {

std::optional<std::string> Win32RemovalServices::ShortcutTarget(const std::string& path) {
  // The caller's apartment, if it has one, serves as well: this one is
  // balanced only when it was made here.
  const ComInit com;
  ComPtr<IShellLinkW> link;
  if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IShellLinkW,
                                link.put_void()))) {
    return std::nullopt;
  }
  const auto file = link.As<IPersistFile>();
  if (!file || FAILED(file->Load(Widen(path).c_str(), STGM_READ))) return std::nullopt;
  // The path as stored, its variables expanded; never Resolve, which could
  // search the disk for a moved target and name something else.
  wchar_t target[MAX_PATH] = {};
  if (FAILED(link->GetPath(target, MAX_PATH, nullptr, 0)) || target[0] == L'\0') {
    return std::nullopt;
  }
  return Narrow(target);
}

}  // namespace zipsetup::win32
