// A DLL that someone put beside a program under the name of a system DLL:
// whichever process loads it leaves a marker file, so an end-to-end test sees
// every load of it. The marker goes into the folder that ZIPSETUP_PLANTED_MARKERS
// names (nothing is written when it is unset): "<DLL file name> in <program
// file name>.txt", holding the DLL's full path and the program's.
//
// It exports, as stubs that fail, the functions our programs use from the
// DLLs it stands in for: a program that imports one of them statically
// must find it here, or the system refuses to start the program before any
// DLL's entry point runs, and the load would go unseen. planted_dll.def adds
// msimg32's functions, which work.
#include <windows.h>

#include <string>

#include "system/win32/unique_handle.h"

namespace {

// The file name of a full path.
std::wstring FileName(const std::wstring& path) {
  const size_t slash = path.find_last_of(L"\\/");
  return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH * 2] = {};
  const DWORD n = GetModuleFileNameW(module, path, MAX_PATH * 2);
  return std::wstring(path, n < MAX_PATH * 2 ? n : 0);
}

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

// Only kernel32 here: it is all that an entry point may safely call.
void LeaveMarker(HMODULE self) {
  wchar_t folder[MAX_PATH] = {};
  const DWORD length = GetEnvironmentVariableW(L"ZIPSETUP_PLANTED_MARKERS", folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return;
  const std::wstring dll = ModulePath(self);
  const std::wstring program = ModulePath(nullptr);
  const std::wstring marker =
      std::wstring(folder) + L"\\" + FileName(dll) + L" in " + FileName(program) + L".txt";
  const zipsetup::win32::UniqueFileHandle file(
      CreateFileW(marker.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) return;
  const std::string text = Utf8(dll) + "\r\n" + Utf8(program) + "\r\n";
  DWORD written = 0;
  WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

}  // namespace

extern "C" {

BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, void*) {
  if (reason == DLL_PROCESS_ATTACH) LeaveMarker(self);
  return TRUE;
}

// comctl32.
__declspec(dllexport) BOOL WINAPI InitCommonControlsEx(const void*) { return FALSE; }
// oleacc.
__declspec(dllexport) HRESULT WINAPI CreateStdAccessibleObject(HWND, LONG, REFIID, void** object) {
  if (object) *object = nullptr;
  return E_FAIL;
}
__declspec(dllexport) LRESULT WINAPI LresultFromObject(REFIID, WPARAM, IUnknown*) { return E_FAIL; }
// shcore.
__declspec(dllexport) HRESULT WINAPI GetDpiForMonitor(HMONITOR, int, UINT*, UINT*) {
  return E_FAIL;
}

}  // extern "C"
