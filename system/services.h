// The operating-system services the installer calls, behind interfaces by
// role: what the system tells (SystemFacts), its folders (SystemFolders),
// starting programs (ProgramStarter), the shortcut and the registry values an
// install leaves (ShellEntries), and the uninstaller's own (RemovalServices).
// A function takes the role it uses; SystemServices gathers the setup's four
// for the window and the install run, which use them all. The Win32
// implementation lives in system/win32 and implements every role in one
// object; tests substitute a fake that does the same and records what was
// started, written and opened.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/error.h"
#include "system/removal.h"

namespace zipsetup {

// Shell folder ids (CSIDL values) the installer asks for.
inline constexpr int kCsidlDesktopDirectory = 16;
inline constexpr int kCsidlCommonDesktopDirectory = 25;
inline constexpr int kCsidlLocalAppData = 28;
inline constexpr int kCsidlProgramFiles = 38;

// The cluster size assumed where a volume's cannot be read: the common one.
inline constexpr int64_t kUnknownClusterSize = 4096;

// An owner window for elevation prompts; 0 for none. Holds an HWND on Windows.
using NativeWindow = uintptr_t;

enum class RegistryRoot { kCurrentUser, kLocalMachine };

// How a program is started: its window shown or hidden, and whether the
// caller waits until it ends.
enum class Visibility { kShown, kHidden };
enum class Waiting { kNoWait, kUntilExit };
// Whether an elevated start asks the shell for the process handle (which is
// closed at once: nobody waits on it).
enum class ProcessHandle { kNotRequested, kRequested };
// Whether a registry key or shell folder that does not exist yet is made.
enum class Create { kNo, kYes };
// The desktop a shortcut goes to: the user's own, or the one all users share.
enum class Desktop { kUser, kCommon };

// String values under one registry key, one batch at a time: set the root,
// open a key, write strings; destruction closes the key.
class RegistryWriter {
 public:
  virtual ~RegistryWriter() = default;
  virtual void SetRoot(RegistryRoot root) = 0;
  // A path starting with "\" counts from the root (that "\" removed), any
  // other from the open key, else the root. True when the key is open; on
  // failure the previous key stays open.
  virtual bool OpenKey(const std::string& path, Create create) = 0;
  // Writes a REG_SZ value. Throws Error naming the value on failure.
  virtual void WriteString(const std::string& name, const std::string& value) = 0;
  // Writes a REG_DWORD value. Throws Error naming the value on failure.
  virtual void WriteDword(const std::string& name, uint32_t value) = 0;
};

class UserSteps;  // system/user_steps.h

// A file that another program holds open, and who holds it.
struct HeldFile {
  std::string path;
  std::vector<std::string> programs;  // as the system names them ("Notepad"); may be empty
};

struct LocalDate {
  int year = 0;  // four digits
  int month = 0;
  int day = 0;
};

// What the system tells about this process and the moment. Asking changes
// nothing.
class SystemFacts {
 public:
  // Member of the built-in Administrators group in the effective token (so
  // true only when elevated under UAC). Throws Error when the group's SID
  // cannot be built.
  virtual bool IsAdministrator() = 0;
  // Runs on 64-bit Windows: a 64-bit process, or a 32-bit one under WOW64.
  // False on any failure.
  virtual bool IsWindows64() = 0;
  // Language names of the installed keyboard layouts, joined by single spaces.
  virtual std::string KeyboardLanguageNames() = 0;
  // A new GUID in registry form: 38 characters, braces, upper-case hex.
  virtual std::string NewGuid() = 0;
  virtual LocalDate Today() = 0;

 protected:
  ~SystemFacts() = default;  // never owned through the role
};

// The folders the system names, and the room on their volumes.
class SystemFolders {
 public:
  // The shell folder for `csidl` with a trailing backslash; empty on failure.
  virtual std::string SpecialFolderPath(int csidl, Create create) = 0;
  // The folders the shell names, as far as the system supplies them: the
  // Windows and system folders, Program Files (both widths), the profile and
  // the folder of all profiles, Desktop, Documents, AppData (both), the start
  // menu, and the common (all users) forms of these. Without trailing
  // separator. A folder the clean install must never empty.
  virtual std::vector<std::string> ShellFolders() = 0;
  // The full path of the system's program `name` ("cmd.exe") in the system
  // folder. Programs of the system are started by this path only: by bare
  // name the search would try the setup's own folder first.
  virtual std::string SystemProgramPath(const std::string& name) = 0;
  // The bytes this user may still write on the volume that holds `folder`
  // (an existing folder); nothing when the system cannot tell.
  virtual std::optional<int64_t> FreeDiskSpace(const std::string& folder) = 0;
  // The bytes of one cluster (the unit a file's space is taken in) on the
  // volume that holds `folder` (an existing folder); kUnknownClusterSize
  // when the system cannot tell.
  virtual int64_t ClusterSize(const std::string& folder) = 0;
  // Of `paths` (files a run is about to replace), those that another program
  // holds open, in the order given: each is opened for exclusive access
  // without following a link, and a sharing or lock violation counts as
  // held. Where the system can tell (the Restart Manager), each comes with
  // the programs that hold it. A file that is missing, or that cannot be
  // opened for another reason, is left out: its write says why later.
  // Empty when nothing is held.
  virtual std::vector<HeldFile> HeldFiles(const std::vector<std::string>& paths) = 0;
  // Has the system remove `path` (a file, or an empty folder) at the next
  // restart. False when it cannot be arranged (it takes an administrator).
  virtual bool DeleteAtRestart(const std::string& path) = 0;

 protected:
  ~SystemFolders() = default;  // never owned through the role
};

// Starting programs, with this process's rights or through the elevation
// prompt.
class ProgramStarter {
 public:
  // Starts exe + " " + parameters, each quoted when it holds a space and no
  // quote; `exe` must be a full path (nothing is searched for). Nothing when
  // it cannot start; the exit code when it has ended (wait); 0 while it runs.
  virtual std::optional<int> RunProgram(const std::string& exe, const std::string& parameters,
                                        Visibility visibility, Waiting waiting) = 0;
  // Starts `file` through the elevation prompt ("runas"). False when the
  // start failed or the user declined; nothing is shown.
  virtual bool RunElevated(NativeWindow owner, const std::string& file,
                           const std::string& parameters, Visibility visibility,
                           ProcessHandle handle) = 0;
  // Restarts this program (`file`, a full path) through the elevation prompt
  // with `parameters` and a switch that names a channel to this process,
  // which only the two share: the restarted run hands its user's steps back
  // over it (see user_steps.h), to be done by ServeElevatedRestart once this
  // run's window has closed. False when the start failed or the user
  // declined; nothing is shown then and nothing is left to serve.
  virtual bool StartElevatedRestart(NativeWindow owner, const std::string& file,
                                    const std::string& parameters) = 0;
  // After StartElevatedRestart: does what the restarted run asks through
  // `steps`, as it asks, until that run ends. Returns at once when no restart
  // was started.
  virtual void ServeElevatedRestart(UserSteps& steps) = 0;
  // RunProgram when already elevated (true when its status is 0), else RunElevated.
  virtual bool RunAsAdministrator(NativeWindow owner, const std::string& file,
                                  const std::string& parameters, Visibility visibility,
                                  Waiting waiting) = 0;

 protected:
  ~ProgramStarter() = default;  // never owned through the role
};

// What an install leaves in the shell: the desktop shortcut and the registry
// values of its uninstall entry.
class ShellEntries {
 public:
  // Writes "<desktop>\<title>.lnk" on `desktop` pointing at `target`,
  // working folder the target's folder, marked run-as-administrator when
  // asked. Never throws: the link's path (even when saving failed silently),
  // or empty when the path could not be formed.
  virtual std::string CreateDesktopShortcut(const std::string& target, const std::string& title,
                                            bool run_as_admin, Desktop desktop) = 0;
  // A new registry writer with root HKEY_CURRENT_USER and no key open.
  virtual std::unique_ptr<RegistryWriter> NewRegistryWriter() = 0;
  // The string values of the key `path` ("\SOFTWARE\..." from `root`), by
  // name, in the registry view the writer uses; values of other types are
  // left out. Nothing when the key is missing or cannot be read.
  virtual std::optional<std::map<std::string, std::string>> ReadRegistryStrings(
      RegistryRoot root, const std::string& path) = 0;
  // The names of the keys directly below the key `path` ("\SOFTWARE\..."
  // from `root`), in the same view; nothing when the key is missing or cannot
  // be read.
  virtual std::optional<std::vector<std::string>> RegistrySubkeys(RegistryRoot root,
                                                                  const std::string& path) = 0;

 protected:
  ~ShellEntries() = default;  // never owned through the role
};

// The setup's roles together, for what uses them all (the window, the install
// run) and for the object that provides them.
class SystemServices : public SystemFacts,
                       public SystemFolders,
                       public ProgramStarter,
                       public ShellEntries {
 protected:
  ~SystemServices() = default;
};

// The uninstaller's own role: the uninstall entry read and removed, its
// elevated restart, the copy of itself that removes its file, and removal at
// the next restart. A role of its own so that Setup.exe, which never removes
// anything, does not carry it: the program's services object is the only
// thing that would pull it in.
class RemovalServices {
 public:
  // The string values of the key `path` ("\SOFTWARE\..." from `root`), by
  // name, in the registry view the writer uses; values of other types are
  // left out. Nothing when the key is missing or cannot be read.
  virtual std::optional<std::map<std::string, std::string>> ReadRegistryStrings(
      RegistryRoot root, const std::string& path) = 0;
  // Deletes the key `path` with everything below it, in the writer's view:
  // kRemoved, kMissing, kDenied or kOther.
  virtual Removal DeleteRegistryKey(RegistryRoot root, const std::string& path) = 0;
  // Starts `file` (a full path) through the elevation prompt, shown, and waits
  // until it ends: its exit status; nothing when the user declined or it
  // could not start.
  virtual std::optional<int> RunElevatedAndWait(NativeWindow owner, const std::string& file,
                                                const std::string& parameters) = 0;
  // Starts a copy of this program with `parameters`, and does not wait. The
  // copy lies in a new folder of its own in the user's temporary folder (a
  // random name, made fresh; only this user, the administrators and the
  // system may write there), since a program's own folder is where the
  // system looks for its libraries first. The copy's file goes once the copy
  // has ended, its folder when the copy calls LeaveOwnFolder; where the
  // system allows it (an administrator), both also at the next restart
  // should that fail. The copy's working folder is the temporary folder.
  // False when the copy cannot be made or started (nothing is left behind).
  virtual bool StartTemporaryCopy(const std::string& parameters) = 0;
  // In a copy made by StartTemporaryCopy: waits up to `max_ms` (a negative
  // value: without limit) for the program that started it to end. True when
  // it has ended; false when it still runs, or this process is no such copy.
  virtual bool WaitForStarter(int max_ms) = 0;
  // In a copy made by StartTemporaryCopy, as its first step: moves the copy's
  // file out of its folder (it still goes when the copy ends) and removes the
  // folder, so that nothing of the copy stays however it ends. Nothing in any
  // other process; a failure leaves the folder.
  virtual void LeaveOwnFolder() = 0;
  // Has the system remove `path` (a file, or an empty folder) at the next
  // restart. False when it cannot be arranged (it takes an administrator).
  virtual bool DeleteAtRestart(const std::string& path) = 0;
  // The target the shell link (".lnk") at `path` names, as the shell link
  // object reads it; nothing when the file is no shell link or cannot be read.
  // Two installs of one title share the shortcut's name: only its target
  // tells whose it is.
  virtual std::optional<std::string> ShortcutTarget(const std::string& path) = 0;

 protected:
  ~RemovalServices() = default;  // never owned through the role
};

// True when the names hold "Persian", "Farsi" or "Iran" (case-sensitive).
bool NamesPersianKeyboard(const std::string& keyboard_language_names);

}  // namespace zipsetup
