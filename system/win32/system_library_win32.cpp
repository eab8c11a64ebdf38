#include "system/win32/system_library_win32.h"

#include <commctrl.h>

#include <cwchar>

#include "system/win32/services_win32.h"

namespace zipsetup::win32 {

bool RestrictDllSearchPath() {
  using SetDefaultDllDirectoriesFn = BOOL(WINAPI*)(DWORD);
  const auto set_default_directories = LookUpFunction<SetDefaultDllDirectoriesFn>(
      ::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories");
  if (set_default_directories && set_default_directories(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
    return true;
  }
  ::SetDllDirectoryW(L"");
  return false;
}

UniqueModule LoadSystemLibrary(const wchar_t* name) {
  UniqueModule module(::LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32));
  if (module || ::GetLastError() != ERROR_INVALID_PARAMETER) return module;
  wchar_t path[MAX_PATH] = {};
  const size_t folder_length = ::GetSystemDirectoryW(path, MAX_PATH);
  const size_t name_length = std::wcslen(name);
  if (folder_length == 0 || folder_length + 1 + name_length >= MAX_PATH) return module;
  path[folder_length] = L'\\';
  std::wmemcpy(path + folder_length + 1, name, name_length + 1);
  // The DLLs it needs in turn are looked for in its own folder first, not in
  // the program's.
  module.reset(::LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
  return module;
}

bool InitCommonControlsFromSystem(DWORD classes) {
  // Never freed: the window classes it registers live in it.
  static const HMODULE comctl32 = LoadSystemLibrary(L"comctl32.dll").release();
  using InitCommonControlsExFn = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  const auto init = LookUpFunction<InitCommonControlsExFn>(comctl32, "InitCommonControlsEx");
  if (!init) return false;
  const INITCOMMONCONTROLSEX controls{sizeof controls, classes};
  return init(&controls) != FALSE;
}

}  // namespace zipsetup::win32
