// The Win32 implementation of the services' roles (every role in one object),
// and the pieces of it that tests check on their own (the command-line
// quoting, the registry form of a GUID).
#pragma once

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "system/services.h"
#include "system/win32/unique_handle.h"

namespace zipsetup::win32 {

// The command line RunProgram starts: exe, one space, parameters. Each of the
// two is wrapped in double quotes when it holds a space and no double quote,
// else used unchanged (so empty parameters leave a trailing space).
std::string ProgramCommandLine(const std::string& exe, const std::string& parameters);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", hex digits upper-case.
std::string RegistryGuidText(const GUID& guid);

// "C:\..." or "\\server\share\...": the only paths a program is started by.
bool IsFullPath(const std::wstring& path);

// A registry writer: root HKEY_CURRENT_USER, no key open, KEY_ALL_ACCESS for
// every open and no registry-view flag (a 32-bit process writes the 32-bit view).
std::unique_ptr<RegistryWriter> NewWin32RegistryWriter();

// The process-wide services objects: the setup's (whose only state is its
// elevated restart in progress), and the uninstaller's with the removal
// services besides.
class Win32RemovalServices;
SystemServices& Win32Services();
Win32RemovalServices& Win32ServicesForRemoval();

// A function of a system DLL looked up at run time; null when the module is
// not loaded or lacks the function. `Fn` is the function's pointer type.
template <typename Fn>
Fn LookUpFunction(HMODULE module, const char* name) {
  if (!module) return nullptr;
  // Through void(*)(): the one cast from FARPROC the compiler accepts silently.
  return reinterpret_cast<Fn>(reinterpret_cast<void (*)()>(::GetProcAddress(module, name)));
}

// Starts `file` (a full path) through the elevation prompt ("runas"). True
// when it started; `process`, when given, receives the new process's handle
// (null where the system gives none). Nothing is shown on failure.
bool StartThroughElevationPrompt(NativeWindow owner, const std::string& file,
                                 const std::string& parameters, Visibility visibility,
                                 UniqueHandle* process);

class HandBackServer;

// The setup's four roles on Win32.
class Win32SystemServices : public SystemServices {
 public:
  bool IsAdministrator() override;
  bool IsWindows64() override;
  std::string SpecialFolderPath(int csidl, Create create) override;
  std::vector<std::string> ShellFolders() override;
  std::string SystemProgramPath(const std::string& name) override;
  std::optional<int> RunProgram(const std::string& exe, const std::string& parameters,
                                Visibility visibility, Waiting waiting) override;
  bool RunElevated(NativeWindow owner, const std::string& file, const std::string& parameters,
                   Visibility visibility, ProcessHandle handle) override;
  // Only the setup restarts itself (Win32SetupServices): here no restart
  // starts, and there is none to serve.
  bool StartElevatedRestart(NativeWindow, const std::string&, const std::string&) override {
    return false;
  }
  void ServeElevatedRestart(UserSteps&) override {}
  bool RunAsAdministrator(NativeWindow owner, const std::string& file,
                          const std::string& parameters, Visibility visibility,
                          Waiting waiting) override;
  std::string KeyboardLanguageNames() override;
  std::string CreateDesktopShortcut(const std::string& target, const std::string& title,
                                    bool run_as_admin, Desktop desktop) override;
  std::unique_ptr<RegistryWriter> NewRegistryWriter() override;
  std::optional<std::map<std::string, std::string>> ReadRegistryStrings(
      RegistryRoot root, const std::string& path) override;
  std::optional<std::vector<std::string>> RegistrySubkeys(RegistryRoot root,
                                                          const std::string& path) override;
  std::string NewGuid() override;
  LocalDate Today() override;
  std::optional<int64_t> FreeDiskSpace(const std::string& folder) override;
  int64_t ClusterSize(const std::string& folder) override;
  std::vector<HeldFile> HeldFiles(const std::vector<std::string>& paths) override;
  bool DeleteAtRestart(const std::string& path) override;
};

// The setup's services: the others, and its elevated restart, whose user's
// steps it does once the restart has begun.
class Win32SetupServices final : public Win32SystemServices {
 public:
  Win32SetupServices();
  ~Win32SetupServices();
  bool StartElevatedRestart(NativeWindow owner, const std::string& file,
                            const std::string& parameters) override;
  void ServeElevatedRestart(UserSteps& steps) override;

 private:
  std::unique_ptr<HandBackServer> restart_server_;
  UniqueHandle restart_process_;
};

// The uninstaller's services: the setup's roles and the removal role.
class Win32RemovalServices final : public Win32SystemServices, public RemovalServices {
 public:
  // The setup's own read, for both roles.
  std::optional<std::map<std::string, std::string>> ReadRegistryStrings(
      RegistryRoot root, const std::string& path) override {
    return Win32SystemServices::ReadRegistryStrings(root, path);
  }
  Removal DeleteRegistryKey(RegistryRoot root, const std::string& path) override;
  std::optional<int> RunElevatedAndWait(NativeWindow owner, const std::string& file,
                                        const std::string& parameters) override;
  bool StartTemporaryCopy(const std::string& parameters) override;
  bool WaitForStarter(int max_ms) override;
  void LeaveOwnFolder() override;
  // The setup's own, for both roles (out of line, beside the object's table
  // of virtual functions: an inline one is made, with its adjusting entry
  // points, in every file that calls it, which the link-time optimization
  // takes for a second definition).
  bool DeleteAtRestart(const std::string& path) override;
  std::optional<std::string> ShortcutTarget(const std::string& path) override;
};

}  // namespace zipsetup::win32
