// Files in use, found before a run writes anything: an update that would
// have to replace a file that another program holds is not begun, since it
// could only be rolled back half-way through. The window asks the user to
// close the program and retry; an unattended run waits a little, then ends
// having changed nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/archive_reader.h"
#include "system/services.h"

namespace zipsetup {

// The files below `destination` that installing the items of `reader` that
// `exclude` leaves in (ExcludeMasks) would replace or remove: an existing
// file (or link) at an item's name, in the order of the items, then the files
// of the earlier install there (EarlierScript, its desktop folders from
// `folders`) that the package no longer holds. Items whose name the name rule
// refuses are left out: they fail without touching anything.
std::vector<std::string> FilesToReplace(const std::string& destination, const ArchiveReader& reader,
                                        const std::string& exclude, SystemFolders& folders);

// One line per held file: its path, and "(held by A, B)" when the programs
// are known.
std::vector<std::string> HeldFileLines(const std::vector<HeldFile>& held);

// How long an unattended run waits for held files to be let go before it
// gives up, and how often it looks again.
inline constexpr int64_t kHeldFilesWaitMs = 5000;
inline constexpr int64_t kHeldFilesPollMs = 500;

// The wait of an unattended run: kHeldFilesWaitMs, unless a test has set
// another (0: one look, no wait) for the rest of the process.
int64_t HeldFilesWaitMs();
void SetHeldFilesWaitForTesting(int64_t wait_ms);

}  // namespace zipsetup
