// The install journal as a file in the destination, so that a run stopped by
// a crash, a kill or a power cut can be rolled back by the next one.
//
// One record a line, appended and flushed before the step it records is
// taken. Each line carries the CRC-32 of its text: a line torn by the crash
// (or changed since) fails its check, and it and everything after it are
// ignored. A torn line can only be the last one written, whose step was
// never taken.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "system/file.h"
#include "system/folder.h"

namespace zipsetup {

// The journal's name in the destination. It is the setup's own: never one
// of the application's files, never emptied by a clean install.
inline constexpr char kJournalFileName[] = ".zipsetup-journal";

struct JournalRecord {
  enum class Kind : char {
    kCreatedFolder = 'D',  // `name` in `folder` is about to be made
    kCreatedFile = 'F',    // the new, empty file `name` in `folder` is about to be made
    kMadeFile = 'I',       // that file was made and is `identity`; nothing written yet
    kKeptAside = 'A',      // `name` in `folder` is about to be renamed to `kept_name`
    kCommitted = 'C',      // the run completed; only the kept copies are left to delete
    // A new run begins in this journal: the copies kept aside before it are
    // an earlier, completed run's that could not be deleted yet, and go
    // whichever way the new run ends.
    kBegun = 'N',
  };
  Kind kind = Kind::kCommitted;
  std::vector<std::string> folder;  // below the destination
  std::string name;
  std::string kept_name;
  FileIdentity identity;  // kMadeFile: volume and index (stamp 0)
};

// One record as the journal's line, newline included.
std::string EncodeJournalRecord(const JournalRecord& record);
// The records of a journal's bytes, up to the first line that is torn, fails
// its check, or names anything but safe components below the destination.
// Never throws; empty bytes give no records.
std::vector<JournalRecord> DecodeJournal(std::string_view bytes);

// The journal file of one run, open for appending.
class JournalFile {
 public:
  JournalFile() = default;

  // Creates the journal in `base` as a new hidden file (never through a link).
  // Throws FileError when it cannot be made, or when a journal is there
  // already (an interrupted run not yet rolled back).
  static JournalFile Create(const Folder& base);

  // Replaces the journal in `base` (one whose run is settled but for copies
  // it could not delete) by a new one that holds `carried` and nothing else:
  // written beside it, flushed, then renamed over it, so that a stop at any
  // point leaves one whole journal. Throws FileError when that fails; the
  // old journal stays then.
  static JournalFile Replace(const Folder& base, const std::vector<JournalRecord>& carried);

  bool IsOpen() const { return file_.IsOpen(); }
  // Appends `record` and flushes it to the disk. Throws FileError when that
  // fails: the step it records must not be taken then.
  void Append(const JournalRecord& record);
  // Closes and deletes the journal: the run it records is settled. False when
  // it cannot be deleted (it stays, and the next run reads it again).
  bool Remove(const Folder& base);
  // Closes the file and leaves it where it is.
  void Close() { static_cast<void>(file_.Close()); }

 private:
  File file_;
  // Read while the file has its first name: some systems cannot tell a
  // renamed handle's volume afterwards.
  FileIdentity identity_;
};

// The bytes of the journal in `base`; empty when there is none (a link or a
// folder at its name is no journal of ours). Throws FileError when it exists
// and cannot be read.
std::string ReadJournalFile(const Folder& base);

}  // namespace zipsetup
