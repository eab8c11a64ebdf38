// Writes a tree of files below one base folder for an install run and keeps a
// record of everything it did, so the run can be undone exactly.
//
// Nothing is ever written through a link: each folder on an item's path is
// opened on its own (system/folder.h), a link in the middle of a path fails
// that item, and whatever stands at a file's name (a file, a link) is first
// kept aside under a new name in the same folder. When the run completes,
// Commit deletes the kept copies; when it is abandoned, Undo removes what the
// run created and puts every kept copy back, so an aborted update leaves the
// previous version as it was. Used from one thread.
//
// With JournalDurability::kFile the journal is also kept as a file in the
// base (system/journal_file.h): each step is recorded and flushed before it
// is taken, so that a run stopped by a crash or a kill is rolled back by the
// next one (Reopen, then Undo). The file is deleted last, when the run is
// settled: undone, or committed with every kept copy gone.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/file.h"
#include "system/folder.h"
#include "system/journal_file.h"

namespace zipsetup {

enum class JournalDurability {
  kMemory,  // the record lives as long as this object
  kFile,    // recorded in the base as well, for the next run to roll back
};

class InstallJournal {
 public:
  // Opens `base`, which must exist. `created_base` are the folders (the base
  // and its parents, outermost first) that this run created on its way to
  // the base; Undo removes them again when they are empty. Throws FileError.
  explicit InstallJournal(const std::string& base, std::vector<std::string> created_base = {},
                          JournalDurability durability = JournalDurability::kMemory);
  // The journal that an earlier run left in `base`, read back: null when
  // there is none. Its Undo rolls that run back, its Commit finishes one
  // that had completed (committed()). Throws FileError when `base` cannot be
  // opened or its journal cannot be read.
  static std::unique_ptr<InstallJournal> Reopen(const std::string& base);
  ~InstallJournal();
  InstallJournal(const InstallJournal&) = delete;
  InstallJournal& operator=(const InstallJournal&) = delete;

  const std::string& base() const { return base_; }
  // Whether the run had completed: Commit has begun (or, for a reopened
  // journal, had begun before the run stopped).
  bool committed() const { return committed_; }

  // Called before each record is written and before each change on the disk
  // that a record stands for. What it throws leaves the journal as a crash
  // would: the object may then only be destroyed.
  void SetStepHookForTesting(std::function<void()> hook) { step_hook_ = std::move(hook); }
  // Records of `kind` fail to be written from now on, as on a full drive
  // (FileError of kind kDiskFull); the journal stays usable.
  void FailRecordsForTesting(JournalRecord::Kind kind) { failing_record_ = kind; }

  // Makes sure the folders `path` (components below the base, each safe by
  // the name rule) exist, creating what is missing. Throws LinkInTheWayError
  // when one is a link, FileError when one cannot be made or is a file.
  void MakeFolders(const std::vector<std::string_view>& path);

  // A file begun and not yet ended.
  using FileTicket = size_t;

  // Opens a new, empty file `name` in the folder `folders` (made as by
  // MakeFolders) for writing. What stood at that name is kept aside first.
  // Throws LinkInTheWayError or FileError; nothing is then left open.
  // Several files may be open at once; FileOf gives one to write, from any
  // thread (the journal itself is used from one thread only).
  FileTicket BeginFile(const std::vector<std::string_view>& folders, std::string_view name);
  File& FileOf(FileTicket ticket);
  // Ends a file: with `ok` it is closed and kept; otherwise, or when closing
  // reports an error (data may be lost), it is removed and what it replaced
  // comes back. Fails only when a file to keep could not be kept: closing
  // failed (as the failure says), or an Undo has already taken it (nothing
  // happens then).
  FileStatus EndFile(FileTicket ticket, bool ok);

  // An entry of an earlier install that the new one no longer has:
  // `path` (components below the base, the last its name) is kept aside as
  // any replaced file is, so Commit deletes it and Undo gives it back. A
  // folder is taken only when empty but for what this run kept aside in it
  // (what the run left in it stays, and so does the folder). Nothing to do when it is not there or
  // a folder on its way is missing. Throws LinkInTheWayError for a link on its way; FileError when
  // it cannot be moved (in use, denied), with nothing changed.
  void Drop(const std::vector<std::string>& path);

  // The clean install: every entry of the base is kept aside, so the run
  // starts from an empty folder and Undo can still give it all back. An entry
  // that cannot be moved (in use) stays where it is; false then.
  bool KeepAsideContents();

  // The run completed: the kept copies are deleted (links as links). Returns
  // the paths of those that could not be deleted (a file in use stays; so
  // does the journal file then, for a later run to delete them). Throws
  // FileError when the journal file cannot record the commit: nothing is
  // deleted then, and Undo still gives everything back.
  std::vector<std::string> Commit();
  // The run is abandoned: in reverse order, created files and folders are
  // removed (only while they are still the objects we made) and kept copies
  // are renamed back; folders this run made on the way to the base are
  // removed when empty. Files still open are closed first: nothing may be
  // writing to them any more (ArchiveReader::StopWriting). Callable again:
  // each call retries what an earlier one could not undo, and so does a
  // later run after a crash in the middle of it. An earlier run's copies
  // that this run took over are deleted, never given back. True when nothing
  // is left to undo; the journal file is deleted then, unless copies it
  // holds could not be deleted (left()).
  bool Undo();
  // The copies that the last Commit or Undo could not delete (in use): the
  // journal file stays for them, and the next run, or the uninstaller's
  // settling, deletes them. Full paths.
  const std::vector<std::string>& left() const { return left_; }

 private:
  struct Record;
  struct OpenChain;
  struct OpenFile {
    File file;
    size_t record;               // its kCreatedFile record
    std::optional<size_t> kept;  // the record of what it replaced
  };

  // The folder at `path` below the base, opened level by level.
  const Folder& FolderAt(const std::vector<std::string>& path, bool create);
  // The test hook's point before a step.
  void Step();
  // Records `record` in the journal file (when there is one) before its
  // step is taken; throws FileError when it cannot be written.
  void Write(const JournalRecord& record);
  // Write, then keeps `record` for Undo and Commit; its index.
  size_t Note(Record record);
  // Removes the journal file once the run is settled; false when it stays.
  bool RemoveJournalFile();
  // Undo of a created file that is in use: renamed aside (recorded in
  // `moved_in_use_` as a leftover copy when it cannot be deleted at once,
  // its path added to `left`). False when it cannot even be renamed.
  bool MoveAsideInUse(const Folder& folder, const Record& created, std::vector<std::string>& left);
  // Undo's steps for one record, newest first: each marks the record settled
  // when nothing of it is left to give back or take away. UndoRecord is false
  // when the record stays unsettled (a kept copy of an earlier run that
  // cannot go yet does not count: the next run deletes it).
  bool UndoRecord(Record& r);
  void UndoCreatedFile(const Folder& folder, Record& r);
  bool UndoKeptAside(const Folder& folder, Record& r);
  void UndoCreatedFolder(const Folder& folder, Record& r);
  // Removes the base and the parents made for it, innermost first, while
  // empty; false when one of them stays.
  bool RemoveCreatedBase();
  // Reopen's view at a kBegun record: only the kept copies before it stay,
  // as leftovers.
  void AdoptLeftovers();
  // Replaces the journal file by one that records only the copies still to
  // delete (this run settled but for them). Keeps the full one on failure.
  void KeepOnlyLeftovers();
  // The first record of a run whose base holds a journal already: one whose
  // run is settled but for its copies, which this run takes over (throws
  // FileError for any other journal, or when it cannot be replaced).
  void CarryOverEarlierJournal();
  std::string KeepAside(const Folder& folder, const std::vector<std::string>& path,
                        std::string_view name);
  void CloseOpen(OpenFile& open);
  void CloseAll();

  std::string base_;
  std::vector<std::string> created_base_;
  Folder base_folder_;
  std::unique_ptr<OpenChain> chain_;  // the folders of the last item, kept open
  std::vector<Record> records_;
  std::map<FileTicket, OpenFile> open_;
  FileTicket next_ticket_ = 1;
  JournalDurability durability_;
  JournalFile file_;          // kFile: open from the first record on
  bool file_exists_ = false;  // a journal file of this run (or the reopened one) is there
  bool committed_ = false;
  std::vector<std::string> left_;     // copies that the last Commit or Undo could not delete
  std::vector<Record> moved_in_use_;  // during Undo: created files moved aside, not yet deleted
  std::function<void()> step_hook_;
  std::optional<JournalRecord::Kind> failing_record_;
};

}  // namespace zipsetup
