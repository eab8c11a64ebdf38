// An install with nobody to ask (/SILENT, /VERYSILENT): the checks the
// window makes, where each question or message of the window becomes a line
// in the log and an exit code instead. Nothing elevates: a destination that
// needs administrator rights ends the run, and the plug-in links, which
// always need them, are left out (and logged) for a user without.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "install/exit_code.h"
#include "install/install_run.h"
#include "install/run_report.h"
#include "install/setup_options.h"

namespace zipsetup {

struct Manifest;

// What the package and the machine tell an unattended install.
struct UnattendedPackage {
  InstallRequest base;  // title, texts, executables and web pages; the rest is set here
  bool plugin = false;  // the manifest asks for links in the plug-in folders
  std::vector<std::string> shell_folders;  // never emptied by /CLEAN
  bool persian_keyboard = false;           // no web page is opened
};

// The parts of a request that the manifest gives, as the window shows them:
// title, display name, version text ("v1.2 "), executables, web pages and
// the publisher.
InstallRequest ManifestRequest(const Manifest& manifest);

// The one who watches an unattended install: the silent window, or nobody.
class UnattendedHost : public InstallHost {
 public:
  // The destination was accepted; `journal` records the run from now on,
  // until InstallUnattended returns.
  virtual void Installing(const std::string& destination, InstallJournal& journal) = 0;
};

// Installs into `folder_text` (the title appended as to a folder typed into
// the window) what `options` ask for:
// - a destination the window would refuse gives kDestinationRefused, one it
//   would offer the elevated restart for gives kNeedsAdministrator;
// - less free space on its drive than the package's RequiredSpace with the
//   drive's cluster size: kNotEnoughSpace
//   (the folders made for the destination are removed again);
// - /CLEAN empties only a folder the window offers the box for;
// - no desktop shortcut for /PORTABLE or /NOSHORTCUT, no plug-in links for
//   /NOPLUGINLINKS or without administrator rights, the application and its
//   web pages only for /LAUNCH;
// - an earlier run interrupted in the destination is settled first; one
//   that cannot be gives kDestinationRefused;
// - a file that the run would replace and another program holds (each
//   logged) gives kFilesInUse, after a wait of HeldFilesWaitMs, with
//   nothing written;
// - an item that cannot be installed undoes the whole run: a damaged item
//   gives kPackageDamaged, a full drive kNotEnoughSpace, a file that cannot
//   be written kFilesInUse; a run the host cancels (Aborting) gives
//   kCancelled, and is undone, as is a run that an error stops;
// - the uninstall script or entry that cannot be written (a full drive, say)
//   gives kFilesInUse, the reason in the log; the files stay installed.
// Every step goes to `report`; the caller reports the end. Never throws.
ExitCode InstallUnattended(const SetupOptions& options, const std::string& folder_text,
                           const UnattendedPackage& package, ArchiveReader& reader,
                           SystemServices& services, UnattendedHost& host, RunReport& report);

// /VERYSILENT: finds and reads the package of the setup program at
// `program_path` as the window does (a package that is missing or cannot be
// read gives kPackageDamaged), then InstallUnattended into /DIR or the
// default (with /PORTABLE: the portable) destination, with no window.
// `open_address` opens a web page with the system's handler (it may throw).
// A temporary copy of an appended package is deleted at the end.
ExitCode InstallWithoutWindow(const std::string& program_path, const SetupOptions& options,
                              SystemServices& services, bool persian_keyboard,
                              const std::function<void(const std::string&)>& open_address,
                              RunReport& report);

}  // namespace zipsetup
