// Administrator and 64-bit tests.
#include <windows.h>

#include <string>

#include "system/error.h"
#include "system/file.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"

namespace zipsetup::win32 {

bool Win32SystemServices::IsAdministrator() {
  SID_IDENTIFIER_AUTHORITY nt_authority = SECURITY_NT_AUTHORITY;
  UniqueSid admins;
  if (!::AllocateAndInitializeSid(&nt_authority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, admins.put())) {
    const DWORD code = ::GetLastError();
    throw Error("IsAdministrator: cannot build the Administrators group's SID: " +
                SystemErrorText(static_cast<int>(code)) + " (error " + std::to_string(code) + ")");
  }
  // No token: the calling thread's effective token, where UAC marks the group
  // deny-only until the process is elevated.
  BOOL member = FALSE;
  if (!::CheckTokenMembership(nullptr, admins.get(), &member)) return false;
  return member != FALSE;
}

bool Win32SystemServices::IsWindows64() {
  // A 64-bit process runs on 64-bit Windows only; IsWow64Process tells it
  // nothing (it answers false there). So the 64-bit build chooses as the
  // shipped 32-bit program does on the same system.
  constexpr bool kThis64BitProcess = sizeof(void*) == 8;
  if (kThis64BitProcess) return true;
  using IsWow64ProcessFn = BOOL(WINAPI*)(HANDLE, PBOOL);
  // Missing before XP SP2: such a system is 32-bit.
  const auto is_wow64_process =
      LookUpFunction<IsWow64ProcessFn>(::GetModuleHandleW(L"kernel32"), "IsWow64Process");
  if (!is_wow64_process) return false;
  BOOL wow64 = FALSE;
  if (!is_wow64_process(::GetCurrentProcess(), &wow64)) return false;
  return wow64 != FALSE;
}

}  // namespace zipsetup::win32
