// Links of an installed plug-in in the common VST plug-in folders.
#include "app/frm_main.h"
#include "install/destination.h"
#include "install/plugin_links.h"

namespace zipsetup {

void TfrmMain::LinkPluginFolders(const std::string& destination, const std::string& title) {
  // The links belong below the 64-bit Program Files folder, where 64-bit hosts look.
  const std::string program_files = NativeProgramFiles(
      FServices.SpecialFolderPath(kCsidlProgramFiles, true), FServices.IsWindows64());
  const std::optional<std::string> arguments =
      PluginLinkArguments(program_files, title, destination);
  if (!arguments) return;
  // Creating links needs the rights: one elevation prompt, no console window.
  FServices.RunAsAdministrator(toolkit().WindowOf(*this), FServices.SystemProgramPath("cmd.exe"),
                               *arguments, false, false);
}

}  // namespace zipsetup
