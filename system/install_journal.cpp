#include "system/install_journal.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr int kKeepAsideAttempts = 20;

std::vector<std::string> Owned(const std::vector<std::string_view>& path) {
  return {path.begin(), path.end()};
}

bool IsJournalName(const std::vector<std::string>& folder, std::string_view name) {
  return folder.empty() && EqualsIgnoreAsciiCase(name, kJournalFileName);
}

}  // namespace

struct InstallJournal::Record {
  using Kind = JournalRecord::Kind;
  Kind kind;
  std::vector<std::string> folder;  // below the base
  std::string name;
  std::string kept_name;  // kKeptAside: the name it stands under now
  FileIdentity identity;  // created objects: what we made
  bool identity_known = false;
  bool settled = false;  // undone, or (kept copies) given back already
  // kKeptAside: an earlier, completed run's copy, deleted whichever way this
  // run ends (never given back).
  bool leftover = false;
};

struct InstallJournal::OpenChain {
  std::vector<std::string> path;
  std::vector<Folder> folders;  // folders[i] holds path[0..i]
};

InstallJournal::InstallJournal(const std::string& base, std::vector<std::string> created_base,
                               JournalDurability durability)
    : base_(base),
      created_base_(std::move(created_base)),
      base_folder_(Folder::Open(base)),
      chain_(std::make_unique<OpenChain>()),
      durability_(durability) {}

InstallJournal::~InstallJournal() = default;

std::unique_ptr<InstallJournal> InstallJournal::Reopen(const std::string& base) {
  auto journal = std::make_unique<InstallJournal>(base);
  if (journal->base_folder_.KindOf(kJournalFileName) != EntryKind::kFile) return nullptr;
  journal->file_exists_ = true;
  for (const JournalRecord& r : DecodeJournal(ReadJournalFile(journal->base_folder_))) {
    switch (r.kind) {
      case JournalRecord::Kind::kCommitted:
        journal->committed_ = true;
        break;
      case JournalRecord::Kind::kBegun:
        // What came before was a completed run's: only its copies are left.
        journal->AdoptLeftovers();
        break;
      case JournalRecord::Kind::kMadeFile:
        // Names the file of the latest kCreatedFile record with its name.
        for (size_t i = journal->records_.size(); i-- > 0;) {
          Record& created = journal->records_[i];
          if (created.kind == Record::Kind::kCreatedFile && created.folder == r.folder &&
              created.name == r.name) {
            created.identity = r.identity;
            created.identity_known = true;
            break;
          }
        }
        break;
      default:
        journal->records_.push_back({r.kind, r.folder, r.name, r.kept_name, {}, false, false});
        break;
    }
  }
  return journal;
}

void InstallJournal::AdoptLeftovers() {
  std::vector<Record> kept;
  for (Record& r : records_) {
    if (r.kind != Record::Kind::kKeptAside || r.settled) continue;
    r.leftover = true;
    kept.push_back(std::move(r));
  }
  records_ = std::move(kept);
  committed_ = false;
}

void InstallJournal::KeepOnlyLeftovers() {
  std::vector<JournalRecord> carried;
  for (const Record& r : records_) {
    if (r.kind == Record::Kind::kKeptAside && !r.settled && (r.leftover || committed_)) {
      carried.push_back({JournalRecord::Kind::kKeptAside, r.folder, r.name, r.kept_name, {}});
    }
  }
  carried.push_back({JournalRecord::Kind::kBegun, {}, {}, {}, {}});
  try {
    if (!base_folder_.IsOpen()) base_folder_ = Folder::Open(base_);
    file_.Close();
    file_ = JournalFile::Replace(base_folder_, carried);
    file_exists_ = true;
  } catch (const FileError&) {
    // The full journal stays: read again, it comes to the same copies.
  }
}

void InstallJournal::CarryOverEarlierJournal() {
  const std::unique_ptr<InstallJournal> earlier = Reopen(base_);
  std::vector<JournalRecord> carried;
  for (const Record& r : earlier->records_) {
    const bool copy = r.kind == Record::Kind::kKeptAside && (r.leftover || earlier->committed_);
    if (!copy && !earlier->committed_) {
      throw FileError("an earlier run's journal is in the way: \"" +
                      JoinPath(base_, kJournalFileName) + "\"");
    }
    if (!copy) continue;
    try {
      if (earlier->FolderAt(r.folder, false).KindOf(r.kept_name) == EntryKind::kMissing) continue;
    } catch (const FileError&) {
      continue;  // its folder is gone, and the copy with it
    }
    carried.push_back({JournalRecord::Kind::kKeptAside, r.folder, r.name, r.kept_name, {}});
    Record adopted = r;
    adopted.leftover = true;
    adopted.settled = false;
    records_.push_back(std::move(adopted));
  }
  earlier->CloseAll();
  carried.push_back({JournalRecord::Kind::kBegun, {}, {}, {}, {}});
  file_ = JournalFile::Replace(base_folder_, carried);
}

void InstallJournal::CloseAll() {
  for (auto& [ticket, open] : open_) CloseOpen(open);
  open_.clear();
  chain_->path.clear();
  chain_->folders.clear();
  base_folder_.Close();
}

void InstallJournal::Step() {
  if (step_hook_) step_hook_();
}

void InstallJournal::Write(const JournalRecord& record) {
  Step();
  if (durability_ != JournalDurability::kFile) return;
  if (failing_record_ == record.kind) {
    throw FileError(FileFailure{FileFault::kDiskFull, 0,
                                "cannot write \"" + JoinPath(base_, kJournalFileName) +
                                    "\": the drive is full (a test's failure)"});
  }
  if (!file_.IsOpen()) {
    if (!base_folder_.IsOpen()) base_folder_ = Folder::Open(base_);
    if (base_folder_.KindOf(kJournalFileName) == EntryKind::kMissing) {
      file_ = JournalFile::Create(base_folder_);
    } else {
      // An earlier run settled all but the copies it could not delete: this
      // run takes them over, and deletes them whichever way it ends.
      CarryOverEarlierJournal();
    }
    file_exists_ = true;
  }
  file_.Append(record);
}

size_t InstallJournal::Note(Record record) {
  Write({record.kind, record.folder, record.name, record.kept_name, {}});
  records_.push_back(std::move(record));
  Step();
  return records_.size() - 1;
}

bool InstallJournal::RemoveJournalFile() {
  if (!file_exists_) return true;
  try {
    if (!base_folder_.IsOpen()) base_folder_ = Folder::Open(base_);
    file_exists_ = !file_.Remove(base_folder_);
  } catch (const FileError&) {
    // The base is gone: so is the journal in it.
    file_exists_ = false;
  }
  return !file_exists_;
}

const Folder& InstallJournal::FolderAt(const std::vector<std::string>& path, bool create) {
  if (!base_folder_.IsOpen()) base_folder_ = Folder::Open(base_);
  OpenChain& chain = *chain_;
  size_t common = 0;
  while (common < chain.path.size() && common < path.size() && chain.path[common] == path[common]) {
    ++common;
  }
  chain.path.resize(common);
  chain.folders.resize(common);
  while (chain.path.size() < path.size()) {
    const Folder& parent = chain.folders.empty() ? base_folder_ : chain.folders.back();
    const std::string& name = path[chain.path.size()];
    if (IsJournalName(chain.path, name)) {
      throw FileError("the setup's journal is in the way: \"" + parent.PathOf(name) + "\"");
    }
    std::optional<size_t> made;
    if (create && parent.KindOf(name) == EntryKind::kMissing) {
      made = Note({Record::Kind::kCreatedFolder, chain.path, name, {}, {}});
      if (!parent.CreateFolder(name)) {
        records_[*made].settled = true;
        made.reset();
      }
    }
    Folder folder = parent.OpenFolder(name);  // throws for a link or a file in the way
    if (made) {
      records_[*made].identity = folder.Identity();
      records_[*made].identity_known = true;
    }
    chain.path.push_back(name);
    chain.folders.push_back(std::move(folder));
  }
  return chain.folders.empty() ? base_folder_ : chain.folders.back();
}

void InstallJournal::MakeFolders(const std::vector<std::string_view>& path) {
  FolderAt(Owned(path), true);
}

std::string InstallJournal::KeepAside(const Folder& folder, const std::vector<std::string>& path,
                                      std::string_view name) {
  for (int attempt = 0; attempt < kKeepAsideAttempts; ++attempt) {
    // A name that only this journal gives out and knows: nothing else takes
    // these copies away, and the journal always can.
    std::string kept = std::string(name) + ".~zs" + RandomName(8);
    if (folder.KindOf(kept) != EntryKind::kMissing)
      continue;  // only a taken name is worth another draw
    const size_t record = Note({Record::Kind::kKeptAside, path, std::string(name), kept, {}});
    if (folder.Rename(name, kept, Replace::kNo)) return kept;
    records_[record].settled = true;
    break;
  }
  throw FileError("cannot move \"" + folder.PathOf(name) + "\" aside to replace it");
}

InstallJournal::FileTicket InstallJournal::BeginFile(const std::vector<std::string_view>& folders,
                                                     std::string_view name) {
  const std::vector<std::string> path = Owned(folders);
  if (IsJournalName(path, name)) {
    throw FileError("the setup's journal is in the way: \"" + JoinPath(base_, name) + "\"");
  }
  const Folder& folder = FolderAt(path, true);
  std::optional<size_t> kept;
  switch (folder.KindOf(name)) {
    case EntryKind::kMissing:
      break;
    case EntryKind::kFolder:
      throw FileError("a folder is in the way: \"" + folder.PathOf(name) + "\"");
    default:
      // A file of an earlier install, or a link planted here: moved away as
      // itself, never opened, so nothing is written through it.
      KeepAside(folder, path, name);
      kept = records_.size() - 1;
      break;
  }
  // What we moved away goes back at once when the new file is not to be: a
  // kept copy is deleted at the end.
  auto give_back = [&] {
    if (kept && folder.Rename(records_[*kept].kept_name, name, Replace::kNo)) {
      records_[*kept].settled = true;
    }
  };
  const size_t created = Note({Record::Kind::kCreatedFile, path, std::string(name), {}, {}});
  File file;
  try {
    file = folder.CreateNewFile(name);
  } catch (const FileError&) {
    records_[created].settled = true;
    give_back();
    throw;
  }
  Record& record = records_[created];
  record.identity = file.Identity();
  record.identity_known = true;
  try {
    // Before anything is written to it: a file the journal cannot name is
    // one that a rollback finds empty.
    Write({JournalRecord::Kind::kMadeFile,
           path,
           std::string(name),
           {},
           {record.identity.volume, record.identity.index, 0}});
  } catch (const FileError&) {
    static_cast<void>(file.Close());
    records_[created].settled =
        folder.RemoveFile(name, &records_[created].identity) == Removal::kRemoved;
    give_back();
    throw;
  }
  const FileTicket ticket = next_ticket_++;
  open_.emplace(ticket, OpenFile{std::move(file), created, kept});
  return ticket;
}

File& InstallJournal::FileOf(FileTicket ticket) { return open_.at(ticket).file; }

void InstallJournal::CloseOpen(OpenFile& open) {
  // Written, timed and marked: this is the object an undo may remove.
  records_[open.record].identity = open.file.Identity();
  static_cast<void>(open.file.Close());  // its writing was stopped: it is undone next
}

FileStatus InstallJournal::EndFile(FileTicket ticket, bool ok) {
  const auto found = open_.find(ticket);
  // An undo has already taken it: a file to keep is lost.
  if (found == open_.end()) return ok ? FileStatus(FileFailure{}) : FileStatus();
  OpenFile open = std::move(found->second);
  open_.erase(found);
  records_[open.record].identity = open.file.Identity();
  FileStatus closed = open.file.Close();
  if (ok && closed) return {};
  // Undo just this file, and put back what it replaced.
  Record& created = records_[open.record];
  try {
    const Folder& folder = FolderAt(created.folder, false);
    created.settled = folder.RemoveFile(created.name, &created.identity) == Removal::kRemoved;
    if (created.settled && open.kept) {
      Record& kept = records_[*open.kept];
      if (!kept.settled) kept.settled = folder.Rename(kept.kept_name, kept.name, Replace::kNo);
    }
  } catch (const FileError&) {
    // The folder went away meanwhile; Undo or Commit will see what is left.
  }
  if (!ok) return {};
  return closed;
}

void InstallJournal::Drop(const std::vector<std::string>& path) {
  if (path.empty()) return;
  const std::vector<std::string> parent(path.begin(), path.end() - 1);
  const std::string& name = path.back();
  if (IsJournalName(parent, name)) return;
  const Folder* folder = nullptr;
  try {
    folder = &FolderAt(parent, false);
  } catch (const LinkInTheWayError&) {
    throw;
  } catch (const FileError&) {
    return;  // a folder on its way is gone, and the entry with it
  }
  switch (folder->KindOf(name)) {
    case EntryKind::kMissing:
      return;
    case EntryKind::kFolder:
      // Only as it was left: one that holds anything but the copies this run
      // has kept aside in it (its dropped files) is not ours alone.
      for (const std::string& entry : folder->OpenFolder(name).List()) {
        const bool kept_here = std::any_of(records_.begin(), records_.end(), [&](const Record& r) {
          return r.kind == Record::Kind::kKeptAside && !r.settled && r.kept_name == entry &&
                 r.folder == path;
        });
        if (!kept_here) return;
      }
      break;
    default:
      break;
  }
  KeepAside(*folder, parent, name);
}

bool InstallJournal::KeepAsideContents() {
  std::vector<std::string> names;
  try {
    names = FolderAt({}, false).List();
  } catch (const FileError&) {
    return false;
  }
  bool all = true;
  for (const std::string& name : names) {
    if (IsJournalName({}, name)) continue;  // the record of this very run
    try {
      KeepAside(FolderAt({}, false), {}, name);
    } catch (const FileError&) {
      all = false;  // in use, or a link that cannot be held as itself: it stays
    }
  }
  return all;
}

std::vector<std::string> InstallJournal::Commit() {
  std::vector<std::string> left;
  // A file that cannot be closed whole is removed again, as in any EndFile.
  while (!open_.empty()) static_cast<void>(EndFile(open_.begin()->first, true));
  if (!committed_) {
    // Durable before the first kept copy goes: from here on, the run is
    // finished forwards, never rolled back.
    if (file_exists_) Write({JournalRecord::Kind::kCommitted, {}, {}, {}, {}});
    committed_ = true;
  }
  for (Record& r : records_) {
    if (r.kind != Record::Kind::kKeptAside || r.settled) continue;
    try {
      const Folder& folder = FolderAt(r.folder, false);
      Step();
      if (folder.KindOf(r.kept_name) == EntryKind::kMissing) continue;  // gone, or never made
      if (folder.RemoveTree(r.kept_name) != Removal::kRemoved) {
        left.push_back(folder.PathOf(r.kept_name));
      }
    } catch (const FileError&) {
      // The folder that held it is gone, and the copy with it.
    }
  }
  if (left.empty()) {
    Step();
    RemoveJournalFile();
  } else if (file_exists_) {
    // The journal keeps the copies for the next run or the uninstaller.
    KeepOnlyLeftovers();
  }
  left_ = left;
  file_.Close();
  records_.clear();
  created_base_.clear();
  CloseAll();
  return left;
}

bool InstallJournal::MoveAsideInUse(const Folder& folder, const Record& created,
                                    std::vector<std::string>& left) {
  const std::string kept = created.name + ".~zs" + RandomName(8);
  if (folder.KindOf(kept) != EntryKind::kMissing ||
      !folder.Rename(created.name, kept, Replace::kNo)) {
    return false;
  }
  Record copy{Record::Kind::kKeptAside, created.folder, created.name, kept, {}, false, false};
  copy.leftover = true;
  if (folder.RemoveTree(kept) == Removal::kRemoved) return true;
  left.push_back(folder.PathOf(kept));
  moved_in_use_.push_back(std::move(copy));
  return true;
}

void InstallJournal::UndoCreatedFile(const Folder& folder, Record& r) {
  if (r.identity_known) {
    // Another object at the name is not ours to remove (kWrongKind).
    const Removal removal = folder.RemoveFile(r.name, &r.identity);
    r.settled = removal == Removal::kRemoved || removal == Removal::kMissing ||
                removal == Removal::kWrongKind;
    // A program of ours that runs now (the uninstaller, started from the
    // file the stopped run made) cannot go, but it can move: out of the way
    // of what it replaced, and deleted later.
    if (removal == Removal::kInUse || removal == Removal::kDenied) {
      r.settled = MoveAsideInUse(folder, r, left_);
    }
  } else if (folder.KindOf(r.name) == EntryKind::kFile) {
    // Stopped before the journal could name it: ours only while empty. One
    // whose size cannot be read is left alone.
    const FileResult<int64_t> size = File::Open(folder.PathOf(r.name), File::Mode::kRead).Size();
    r.settled = !size || size.value() != 0 || folder.RemoveFile(r.name) == Removal::kRemoved;
  } else {
    r.settled = true;
  }
}

bool InstallJournal::UndoKeptAside(const Folder& folder, Record& r) {
  if (r.leftover) {
    // An earlier run's copy: it goes, whichever way this run ends.
    r.settled = folder.KindOf(r.kept_name) == EntryKind::kMissing ||
                folder.RemoveTree(r.kept_name) == Removal::kRemoved;
    if (!r.settled) left_.push_back(folder.PathOf(r.kept_name));
    return true;  // left for the next run: no reason to call this undo incomplete
  }
  // A copy that is not there was never made, or is back already.
  r.settled = folder.KindOf(r.kept_name) == EntryKind::kMissing ||
              folder.Rename(r.kept_name, r.name, Replace::kNo);
  return r.settled;
}

void InstallJournal::UndoCreatedFolder(const Folder& folder, Record& r) {
  // FolderAt has let go of everything below the parent: a folder we still
  // held could not be removed. Another folder at the name is not ours
  // (kWrongKind); nor, for a journal read back, is one that is not empty once
  // everything the run made in it is gone: the folder it replaced has come
  // back.
  const Removal removal =
      folder.RemoveEmptyFolder(r.name, r.identity_known ? &r.identity : nullptr);
  r.settled = removal == Removal::kRemoved || removal == Removal::kMissing ||
              removal == Removal::kWrongKind ||
              (!r.identity_known && removal == Removal::kNotEmpty);
}

bool InstallJournal::UndoRecord(Record& r) {
  try {
    const Folder& folder = FolderAt(r.folder, false);
    Step();
    switch (r.kind) {
      case Record::Kind::kCreatedFile:
        UndoCreatedFile(folder, r);
        break;
      case Record::Kind::kKeptAside:
        return UndoKeptAside(folder, r);
      case Record::Kind::kCreatedFolder:
        UndoCreatedFolder(folder, r);
        break;
      default:
        r.settled = true;
        break;
    }
  } catch (const FileError&) {
    // A folder on the way is gone or was replaced: nothing of ours to undo there.
    r.settled = true;
  }
  return r.settled;
}

bool InstallJournal::RemoveCreatedBase() {
  // The base and the parents made for it, innermost first, while empty.
  while (!created_base_.empty()) {
    const std::string parent = ParentFolder(created_base_.back());
    const std::string_view name = LastComponent(created_base_.back());
    bool removed = false;
    try {
      removed =
          !parent.empty() && Folder::Open(parent).RemoveEmptyFolder(name) == Removal::kRemoved;
    } catch (const FileError&) {
    }
    if (!removed && DirectoryExists(created_base_.back())) return false;
    created_base_.pop_back();
  }
  return true;
}

bool InstallJournal::Undo() {
  for (auto& [ticket, open] : open_) CloseOpen(open);
  open_.clear();
  left_.clear();
  bool complete = true;
  for (size_t i = records_.size(); i-- > 0;) {
    Record& r = records_[i];
    if (r.settled) continue;
    complete = UndoRecord(r) && complete;
  }
  for (Record& moved : moved_in_use_) records_.push_back(std::move(moved));
  moved_in_use_.clear();
  if (complete && left_.empty()) {
    Step();
    complete = RemoveJournalFile();
  } else if (complete && file_exists_) {
    KeepOnlyLeftovers();
  }
  file_.Close();
  CloseAll();
  return complete && RemoveCreatedBase();
}

}  // namespace zipsetup
