#include "system/install_journal.h"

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

}  // namespace

struct InstallJournal::Record {
  enum class Kind { kCreatedFolder, kCreatedFile, kKeptAside };
  Kind kind;
  std::vector<std::string> folder;  // below the base
  std::string name;
  std::string kept_name;  // kKeptAside: the name it stands under now
  FileIdentity identity;  // created objects: what we made
  bool settled = false;   // undone, or (kept copies) given back already
};

struct InstallJournal::OpenChain {
  std::vector<std::string> path;
  std::vector<Folder> folders;  // folders[i] holds path[0..i]
};

InstallJournal::InstallJournal(const std::string& base, std::vector<std::string> created_base)
    : base_(base),
      created_base_(std::move(created_base)),
      base_folder_(Folder::Open(base)),
      chain_(std::make_unique<OpenChain>()) {}

InstallJournal::~InstallJournal() = default;

void InstallJournal::CloseAll() {
  for (auto& [ticket, open] : open_) CloseOpen(open);
  open_.clear();
  chain_->path.clear();
  chain_->folders.clear();
  base_folder_.Close();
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
    bool made = false;
    if (create && parent.KindOf(name) == EntryKind::kMissing) made = parent.CreateFolder(name);
    Folder folder = parent.OpenFolder(name);  // throws for a link or a file in the way
    if (made) {
      std::vector<std::string> at(chain.path);
      records_.push_back(
          {Record::Kind::kCreatedFolder, std::move(at), name, {}, folder.Identity()});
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
    std::string kept = std::string(name) + ".~zs" + RandomName(8);
    if (folder.Rename(name, kept, Replace::kNo)) {
      records_.push_back({Record::Kind::kKeptAside, path, std::string(name), kept, {}});
      return kept;
    }
    // Only a taken name is worth another draw.
    if (folder.KindOf(kept) == EntryKind::kMissing) break;
  }
  throw FileError("cannot move \"" + folder.PathOf(name) + "\" aside to replace it");
}

InstallJournal::FileTicket InstallJournal::BeginFile(const std::vector<std::string_view>& folders,
                                                     std::string_view name) {
  const std::vector<std::string> path = Owned(folders);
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
  File file;
  try {
    file = folder.CreateNewFile(name);
  } catch (const FileError&) {
    // What we moved away goes back at once: a kept copy is deleted at the end.
    if (kept && folder.Rename(records_[*kept].kept_name, name, Replace::kNo)) {
      records_[*kept].settled = true;
    }
    throw;
  }
  records_.push_back({Record::Kind::kCreatedFile, path, std::string(name), {}, file.Identity()});
  const FileTicket ticket = next_ticket_++;
  open_.emplace(ticket, OpenFile{std::move(file), records_.size() - 1, kept});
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

bool InstallJournal::KeepAsideContents() {
  std::vector<std::string> names;
  try {
    names = FolderAt({}, false).List();
  } catch (const FileError&) {
    return false;
  }
  bool all = true;
  for (const std::string& name : names) {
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
  for (Record& r : records_) {
    if (r.kind != Record::Kind::kKeptAside || r.settled) continue;
    try {
      const Folder& folder = FolderAt(r.folder, false);
      if (folder.RemoveTree(r.kept_name) != Removal::kRemoved) {
        left.push_back(folder.PathOf(r.kept_name));
      }
    } catch (const FileError&) {
      left.push_back(r.kept_name);
    }
  }
  records_.clear();
  created_base_.clear();
  CloseAll();
  return left;
}

bool InstallJournal::Undo() {
  for (auto& [ticket, open] : open_) CloseOpen(open);
  open_.clear();
  bool complete = true;
  for (size_t i = records_.size(); i-- > 0;) {
    Record& r = records_[i];
    if (r.settled) continue;
    try {
      const Folder& folder = FolderAt(r.folder, false);
      switch (r.kind) {
        case Record::Kind::kCreatedFile:
          r.settled = folder.RemoveFile(r.name, &r.identity) == Removal::kRemoved ||
                      folder.KindOf(r.name) == EntryKind::kMissing;
          break;
        case Record::Kind::kKeptAside:
          r.settled = folder.Rename(r.kept_name, r.name, Replace::kNo);
          break;
        case Record::Kind::kCreatedFolder:
          // FolderAt has let go of everything below the parent: a folder we
          // still held could not be removed.
          r.settled = folder.RemoveEmptyFolder(r.name, &r.identity) == Removal::kRemoved ||
                      folder.KindOf(r.name) == EntryKind::kMissing;
          break;
      }
    } catch (const FileError&) {
      // A folder on the way is gone or was replaced: nothing of ours to undo there.
      r.settled = true;
    }
    complete = complete && r.settled;
  }
  CloseAll();
  if (!complete) return false;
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

}  // namespace zipsetup
