// How the removal of one thing ended: a file, a folder, a link or a registry
// key. Every removal returns this rather than a bool, so a caller can tell
// "already gone" and "in use, try again" from a refusal.
#pragma once

namespace zipsetup {

enum class Removal {
  kRemoved,
  kMissing,    // nothing has that name
  kWrongKind,  // a folder where a file or link was asked for, the reverse, or another object
  kNotHeld,    // a link that this system opens only as what it points to: left alone
  kInUse,      // open in, or run by, another program
  kDenied,     // no right to remove it
  kNotEmpty,   // a folder with something in it
  kOther,
};

// The reason for a failed removal, from the system's error code (errno, or a
// Windows error code); never kRemoved.
Removal RemovalOfSystemError(int code);

}  // namespace zipsetup
