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
  // Nothing of it is left to undo, so a new run may begin (the journal may
  // stay for `left`, which the new run takes over); otherwise the journal
  // stays for the next run.
  bool settled = true;
  std::vector<std::string> left;  // kept copies that cannot be deleted yet (in use)
  std::string error;              // why the journal could not be read or settled, if so
};

// Settles the run whose journal `destination` holds: an interrupted one is
// rolled back (what it replaced comes back, what it made goes), a completed
// one has its remaining kept copies deleted; copies that are still in use
// stay in the journal (`left`). Nothing happens (found false)
// when there is no journal or no such folder. Never throws.
InterruptedRun SettleInterruptedRun(const std::string& destination);

// "; copies that are in use stay until the next run or the uninstaller:"
// and the paths in quotes; empty for none.
std::string LeftCopiesText(const std::vector<std::string>& left);

// What the settlement did, for a log; empty when nothing was found.
std::string InterruptedRunText(const InterruptedRun& run);

// The window's message for a destination whose earlier run stays unsettled.
std::string UnsettledRunMessage(const std::string& destination);

}  // namespace zipsetup
