// "uninstall.bat" read back by the uninstaller. The script lies in a folder
// that its user may change, and the uninstaller may run with administrator
// rights: so only the lines an install writes are accepted, naming only what
// an install makes, and one line that is anything else refuses the whole
// script. The script is never handed to the command interpreter.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/error.h"
#include "system/services.h"

namespace zipsetup {

enum class ScriptLineKind {
  kItemFile,     // del of a file of the package, inside the destination
  kItemFolder,   // rd of a folder of the package, inside the destination
  kShortcut,     // del of the desktop shortcut
  kRegistryKey,  // reg delete of the uninstall entry
  kScript,       // del of the script itself
  kDestination,  // rd of the destination
};

struct ScriptLine {
  ScriptLineKind kind;
  std::string text;  // as the file holds it, without the line end
  std::string path;  // what it names, "%%" read as "%"; the key for kRegistryKey
  // kItemFile, kItemFolder: the components below the destination (a folder
  // item may have none: the destination itself).
  std::vector<std::string> components;
};

struct UninstallScript {
  std::string destination;  // as the last line names it
  RegistryRoot root = RegistryRoot::kCurrentUser;
  std::string key;                // "\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{GUID}"
  std::vector<ScriptLine> lines;  // every line, in order
};

// The script holds something an install does not write.
class ScriptRefused : public Error {
 public:
  ScriptRefused(int line_number, std::string line, const std::string& reason);
  int line_number() const { return line_number_; }  // from 1; 0 for the file as a whole
  const std::string& line() const { return line_; }
  const std::string& reason() const { return reason_; }

 private:
  int line_number_;
  std::string line_;
  std::string reason_;
};

struct ScriptPlaces {
  std::string own_folder;                    // the folder the uninstaller lies in
  std::vector<std::string> desktop_folders;  // where the shortcut may lie
  // Whether a path written otherwise (a short name, another drive letter for
  // the same place) is the own folder all the same; unset: text alone decides.
  std::function<bool(const std::string& path)> is_own_folder;
};

// Reads the script as UTF-8 text whose every line ends in CR LF, the lines in
// the order the install writes them:
//   del "<destination>\<file>"       any number, then
//   rd "<destination>\<folder>"      any number, then
//   del "<desktop>\<name>.lnk"       at most one, in one of `desktop_folders`
//   reg delete HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\{GUID} /f
//     (or HKEY_CURRENT_USER; the GUID in braces with upper-case digits)
//   del "<destination>\uninstall.bat"
//   rd "<destination>"
// The destination must be `own_folder` (SamePath, else `is_own_folder`) and
// not a drive's root.
// Paths stand in double quotes with every "%" doubled; the names below the
// destination must pass the name rule (no "..", device, stream). Throws
// ScriptRefused naming the first line that breaks this.
UninstallScript ReadUninstallScript(std::string_view bytes, const ScriptPlaces& places);

}  // namespace zipsetup
