// A run of the setup that stopped before it was settled (a crash, a kill, a
// power cut) leaves its journal in the destination. Every later run of the
// setup, and the uninstaller, settles it before doing anything else.
#pragma once

#include <string>
#include <vector>

namespace zipsetup {

struct InterruptedRun {
  bool found = false;      // the destination held a journal
  bool completed = false;  // the run had completed: it was finished, not rolled back
  bool settled = true;     // nothing of it is left; otherwise the journal stays for the next run
  std::vector<std::string> left;  // kept copies of a completed run that cannot be deleted yet
  std::string error;              // why the journal could not be read or settled, if so
};

// Settles the run whose journal `destination` holds: an interrupted one is
// rolled back (what it replaced comes back, what it made goes), a completed
// one has its remaining kept copies deleted. Nothing happens (found false)
// when there is no journal or no such folder. Never throws.
InterruptedRun SettleInterruptedRun(const std::string& destination);

// What the settlement did, for a log; empty when nothing was found.
std::string InterruptedRunText(const InterruptedRun& run);

// The window's message for a destination whose earlier run stays unsettled.
std::string UnsettledRunMessage(const std::string& destination);

}  // namespace zipsetup
