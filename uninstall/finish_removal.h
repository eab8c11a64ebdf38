// The last step of a removal, run by the uninstaller's copy in the temporary
// folder: a running program cannot delete its own file.
#pragma once

#include <chrono>
#include <string>

#include "install/run_log.h"
#include "system/services.h"

namespace zipsetup {

// Waits until the uninstaller that started this copy has ended, then removes
// its file `uninstaller_path` (tried again while in use, up to `retry_for`)
// and its folder when that is empty. Only after a complete removal: while
// the folder still holds "uninstall.bat", the uninstaller stays for the next
// run. What cannot be removed is left to the next restart where the system
// allows it. Returns an exit status of the uninstaller: 0 when done, 2 when
// this process was not started by the uninstaller, 6 when something stays.
int FinishRemoval(const std::string& uninstaller_path, RemovalServices& services, RunLog& log,
                  std::chrono::milliseconds retry_for);

}  // namespace zipsetup
