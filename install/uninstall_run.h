// The removal of an installation as its uninstall script describes it,
// without a window: the uninstaller drives it and says what happened.
//
// Everything goes through folders held open, never through a link: a link
// where the script names a file or folder is removed as a link, and what
// stands behind a link in the middle of a path is never reached. What is not
// ours (a folder where the package had a file, files the package never held)
// stays, and so do the folders that hold it.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "install/run_log.h"
#include "install/uninstall_script_reader.h"
#include "system/folder.h"
#include "system/services.h"

namespace zipsetup {

struct RemovalTiming {
  // How long entries in use (a running program, an open file) are tried again.
  std::chrono::milliseconds retry_for{5000};
  std::chrono::milliseconds retry_every{250};
};

// Something of ours that is still there.
struct Leftover {
  std::string path;                  // a file, folder or link; or the registry key ("HKEY_...\...")
  Removal reason = Removal::kOther;  // why it stays; never kRemoved
};

// The uninstall entry a script names, as the registry holds it.
struct EntryFacts {
  bool exists = false;
  bool ours = false;  // its InstallLocation is the script's destination
  std::string display_name;
};

EntryFacts ReadUninstallEntry(RemovalServices& removal, const UninstallScript& script);

// The plug-in links of `title` that point at `destination`: in VSTPlugins,
// Steinberg\VSTPlugins and Common Files\VST3 below the 64-bit Program Files
// folder, an entry named `title` that is a link whose target is
// `destination`. Their full paths. A real folder, or a link elsewhere, is not
// one of them.
std::vector<std::string> PluginLinksOf(SystemServices& services, const std::string& destination,
                                       const std::string& title);

struct RemovalResult {
  std::vector<Leftover> leftovers;  // ours and still there; empty when everything went
  bool destination_kept = false;    // it holds what was not installed, and stays
};

struct RemovalRequest {
  const UninstallScript* script = nullptr;
  std::string title;     // the plug-in links' name
  std::string own_name;  // the uninstaller's file in the destination: it stays for `hand_over`
  // Arranges that the uninstaller's own file and the destination go once the
  // uninstaller has ended (while the script is gone by then). Called when
  // everything else but the entry and the script is gone; false when it
  // cannot be arranged, which keeps the entry and the script.
  std::function<bool()> hand_over;
};

// Removes, in this order: the files of the script (entries in use are tried
// again for `timing.retry_for`), its folders, the desktop shortcut (when it
// points into the destination: `removal` reads its target), the
// plug-in links of the title; then, when all of that is gone and `hand_over`
// succeeds, the registry entry and the script. When something stays, the
// entry stays too, and the script is written anew with the lines of what is
// left, so that the next run finishes the job. The plug-in folders come from
// `system`, the entry goes through `removal`. Throws FileError when the
// destination itself cannot be opened (nothing is removed then).
RemovalResult RemoveInstallation(const RemovalRequest& request, SystemServices& system,
                                 RemovalServices& removal, RunLog& log,
                                 const RemovalTiming& timing);

// Why something stays, in a few words ("in use").
std::string RemovalText(Removal removal);

}  // namespace zipsetup
