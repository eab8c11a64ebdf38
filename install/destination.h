// The destination folder: the suggested folders, the title suffix, the check
// of a destination's form, its parent, and the argument that hands it to an
// elevated instance of the setup program.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zipsetup {

// The system folders the suggestions are built from, each as the system
// reports it (with a trailing backslash, or empty when it could not be had).
struct DestinationBases {
  std::string program_folder;  // the setup program's own folder
  std::string local_app_data;  // CSIDL_LOCAL_APPDATA
  std::string desktop;         // CSIDL_DESKTOPDIRECTORY
  std::string program_files;   // CSIDL_PROGRAM_FILES as a 32-bit process sees it
  bool windows64 = false;      // strip " (x86)" from program_files
};

class SystemFolders;

// The bases of the setup program at `program_path` on a system of that
// width, the system folders asked for with creation, as the system reports
// them.
DestinationBases SystemDestinationBases(SystemFolders& folders, bool windows64,
                                        const std::string& program_path);

inline constexpr int kDestinationEntryCount = 6;
inline constexpr int kDefaultDestinationEntry = 3;   // local AppData\Programs\<title>
inline constexpr int kPortableDestinationEntry = 4;  // the desktop
inline constexpr int kProgramFilesDestinationEntry = 5;

// The six suggestions, each a folder joined with `title`: the program's
// folder, C:, local AppData, local AppData\Programs, the desktop, and the
// 64-bit Program Files folder. A missing system folder gives an entry that
// starts with a single backslash.
std::array<std::string, kDestinationEntryCount> DestinationEntries(std::string_view title,
                                                                   const DestinationBases& bases);

// The Program Files folder of the machine's native width: on 64-bit Windows a
// 32-bit process is given "... (x86)", which this removes in every letter case.
std::string NativeProgramFiles(std::string_view program_files, bool windows64);

// The folder text with the title appended (JoinPath) unless it already ends
// with the title, compared exactly; an empty title always counts as present.
std::string WithTitleSuffix(std::string_view folder_text, std::string_view title);

// Whether the destination has the form of a local path: ":\" somewhere in it.
bool HasDriveRoot(std::string_view destination);

enum class DestinationVerdict {
  kAccepted,
  kInvalid,         // "The destination folder you selected is invalid!"
  kOfferElevation,  // the folder could be made with administrator rights
};

struct DestinationCheck {
  std::string destination;  // the folder text with the title suffix
  DestinationVerdict verdict = DestinationVerdict::kInvalid;
  std::vector<std::string> created;  // accepted: the folders made for it, outermost first
};

// The checks of an install run: the title suffix, the form of a local path,
// and the folder made with its missing parents (an existing one counts). A
// destination that cannot be made is refused, offering elevation only when
// it could help (the parent exists and the process is no administrator); the
// folders made on the way are removed again.
DestinationCheck CheckDestination(std::string_view folder_text, std::string_view title,
                                  bool administrator);

// A drive's root ("C:", "C:\", "\\server\share"), or the root of the current
// drive ("\", "").
bool IsDriveRoot(std::string_view folder);

// Whether the clean install may empty `folder`. Never a drive root, a folder
// the shell names or one that holds such a folder (`shell_folders`: Windows,
// Program Files, the profiles, Desktop, Documents, AppData and their like),
// and only a folder of this application: its last component is the title
// (ASCII letters without case), or it holds an earlier install's
// "uninstall.bat" (`holds_uninstall_script`).
bool MayCleanFolder(std::string_view folder, std::string_view title,
                    const std::vector<std::string>& shell_folders, bool holds_uninstall_script);
// Why MayCleanFolder refuses `folder`, in words for a log ("it is a drive's
// root", "it holds the folder the system names \"C:\Users\"", "it is not
// named \"App\" and holds no earlier install"); nothing when it may be emptied.
std::optional<std::string> WhyNotCleanFolder(std::string_view folder, std::string_view title,
                                             const std::vector<std::string>& shell_folders,
                                             bool holds_uninstall_script);

// `value` as one command-line argument between double quotes, escaped so that
// the Windows start-up code gives it back unchanged: backslashes before a
// quote, or before the closing quote, are doubled, and a quote is escaped.
std::string QuoteCommandLineArgument(std::string_view value);

}  // namespace zipsetup
