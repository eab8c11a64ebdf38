// CollectFolder: the entries of a source folder, for `zipsetup build`.
//
// Two steps. The walk opens each folder on its own without following links
// (system/folder.h) and records the real tree: every file, folder and link,
// and a problem for each name or entry the package cannot hold. Then the
// entries are laid out from that tree; a link becomes what it points to when
// that object is one of the tree's own, found by its identity (volume and
// number), which holds for symbolic links and junctions alike and cannot be
// fooled by "..", other links or case-insensitive names on the way.
#include "package/pack_folder.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <system_error>
#include <tuple>

#include "package/zip_names.h"
#include "system/folder.h"
#include "system/path.h"
#include "system/text.h"

namespace fs = std::filesystem;

namespace zipsetup {

namespace {

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

struct IdentityLess {
  bool operator()(const FileIdentity& a, const FileIdentity& b) const {
    return std::tie(a.volume, a.index, a.stamp) < std::tie(b.volume, b.index, b.stamp);
  }
};

// One entry of the real tree: a file, a folder or a link, never entered
// through a link. Entries with a problem are left out of it.
struct Node {
  std::string name;  // one component, valid UTF-8 and safe by the name rule
  std::string path;  // for messages and for reading
  EntryKind kind = EntryKind::kMissing;
  FileIdentity identity;  // folders only
  std::vector<Node> children;
};

// What a link stands for, once decided.
struct LinkTarget {
  const Node* node = nullptr;  // null: the link is refused (a problem says why)
};

const char* SpecialKindText(const std::string& path) {
  std::error_code ec;
  switch (fs::symlink_status(PathOf(path), ec).type()) {
    case fs::file_type::fifo:
      return "a FIFO";
    case fs::file_type::socket:
      return "a socket";
    case fs::file_type::block:
    case fs::file_type::character:
      return "a device";
    default:
      return "neither a file nor a folder";
  }
}

class Collector {
 public:
  explicit Collector(const std::string& source_dir) {
    Folder top = Folder::Open(source_dir);
    root_.path = source_dir;
    root_.kind = EntryKind::kFolder;
    root_.identity = top.Identity();
    Scan(top, root_);
  }

  SourceFolder Take() {
    folders_in_order_.push_back(&root_);
    Index(root_);
    for (const Node* folder : folders_in_order_) folders_.emplace(folder->identity, folder);
    std::vector<FileIdentity> chain = {root_.identity};
    LayOut(root_, "", chain, nullptr);
    std::sort(result_.entries.begin(), result_.entries.end(),
              [](const PackageEntry& a, const PackageEntry& b) { return a.name < b.name; });
    std::sort(result_.problems.begin(), result_.problems.end(),
              [](const SourceProblem& a, const SourceProblem& b) { return a.path < b.path; });
    for (const Node* folder : folders_in_order_) result_.folders.push_back(folder->identity);
    return std::move(result_);
  }

 private:
  void Problem(const std::string& path, std::string reason) {
    result_.problems.push_back({path, std::move(reason)});
  }

  void Scan(const Folder& folder, Node& node) {
    std::vector<std::string> names;
    try {
      names = folder.List();
    } catch (const FileError& e) {
      Problem(node.path, "cannot be listed: " + SystemErrorText(e.code()));
      return;
    }
    std::sort(names.begin(), names.end());
    for (std::string& name : names) {
      Node child;
      child.path = folder.PathOf(name);
      if (!zip::IsValidUtf8(name)) {
        // Other readers refuse such an archive, and two such names would
        // become the same name at install.
        Problem(child.path, "the name is not valid UTF-8");
        continue;
      }
      if (const std::optional<std::string> why = UnsafeComponentReason(name)) {
        Problem(child.path, "the setup cannot install this name: " + *why);
        continue;
      }
      child.kind = folder.KindOf(name);
      switch (child.kind) {
        case EntryKind::kFile:
        case EntryKind::kLink:
          break;
        case EntryKind::kFolder:
          try {
            const Folder inner = folder.OpenFolder(name);
            child.identity = inner.Identity();
            Scan(inner, child);
          } catch (const FileError& e) {
            // A code is the system's reason; without one (a link swapped in
            // meanwhile) the message says it all.
            Problem(child.path, e.code() ? "cannot be opened: " + SystemErrorText(e.code())
                                         : std::string(e.what()));
            continue;
          }
          break;
        case EntryKind::kOther:
          Problem(child.path, std::string("is ") + SpecialKindText(child.path) +
                                  ": only files, folders and links to them can be packed");
          continue;
        case EntryKind::kMissing:
          Problem(child.path, "disappeared while the folder was read");
          continue;
      }
      child.name = std::move(name);
      node.children.push_back(std::move(child));
    }
  }

  // Pointers into the finished tree (taken only after the walk, which moves nodes).
  void Index(const Node& node) {
    for (const Node& child : node.children) {
      if (child.kind == EntryKind::kFolder) {
        folders_in_order_.push_back(&child);
        Index(child);
      } else if (child.kind == EntryKind::kFile) {
        files_in_order_.push_back(&child);
      }
    }
  }

  // The tree's files by identity, read on the first file link only: it costs
  // one open per file.
  const Node* FileNamed(const FileIdentity& id) {
    if (!files_indexed_) {
      files_indexed_ = true;
      for (const Node* file : files_in_order_) {
        try {
          files_.emplace(File::Open(file->path, File::Mode::kRead).Identity(), file);
        } catch (const FileError&) {
          // Unreadable here is unreadable when packed: the build reports it then.
        }
      }
    }
    const auto it = files_.find(id);
    return it == files_.end() ? nullptr : it->second;
  }

  LinkTarget Resolve(const Node& link) {
    const auto known = links_.find(&link);
    if (known != links_.end()) return known->second;
    LinkTarget target;
    std::error_code ec;
    const fs::file_status status = fs::status(PathOf(link.path), ec);
    if (status.type() == fs::file_type::not_found) {
      Problem(link.path, "is a dangling link: what it points to does not exist");
    } else if (ec) {
      Problem(link.path, "is a link that cannot be followed: " + ec.message());
    } else if (fs::is_directory(status)) {
      try {
        const auto it = folders_.find(Folder::Open(link.path).Identity());
        if (it == folders_.end()) {
          Problem(link.path, "is a link to a folder outside the source folder");
        } else {
          target.node = it->second;
        }
      } catch (const FileError& e) {
        Problem(link.path, std::string("is a link that cannot be followed: ") + e.what());
      }
    } else if (fs::is_regular_file(status)) {
      try {
        target.node = FileNamed(File::Open(link.path, File::Mode::kRead).Identity());
        if (!target.node) Problem(link.path, "is a link to a file outside the source folder");
      } catch (const FileError& e) {
        Problem(link.path, std::string("is a link that cannot be followed: ") + e.what());
      }
    } else {
      Problem(link.path, "is a link to a FIFO, socket or device");
    }
    links_.emplace(&link, target);
    return target;
  }

  void AddFile(const std::string& name, const Node& file) {
    PackageEntry e;
    e.name = name;
    e.source_path = file.path;
    std::error_code ec;
    const fs::file_time_type t = fs::last_write_time(PathOf(file.path), ec);
    if (ec) {
      Problem(file.path, "cannot read its time: " + ec.message());
      return;
    }
    const auto sys = std::chrono::file_clock::to_sys(t);
    e.mtime = std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count();
    result_.entries.push_back(std::move(e));
  }

  // The entries of `node`'s content, named below `prefix`. `chain` holds the
  // folders on the way there, links' targets included, so coming back to one
  // of them is found instead of followed for ever; `via` is the last link
  // followed on the way, the one to blame when a folder comes back.
  void LayOut(const Node& node, const std::string& prefix, std::vector<FileIdentity>& chain,
              const Node* via) {
    for (const Node& child : node.children) {
      const std::string name = prefix + child.name;
      const Node* real = &child;
      const Node* link = via;
      if (child.kind == EntryKind::kLink) {
        real = Resolve(child).node;
        if (!real) continue;
        link = &child;
      }
      if (real->kind == EntryKind::kFile) {
        AddFile(name, *real);
        continue;
      }
      if (std::find(chain.begin(), chain.end(), real->identity) != chain.end()) {
        // Only a link can lead back; the walk itself never meets a folder twice.
        if (link && looped_.insert(link).second) {
          Problem(link->path, "is a link back to a folder it lies in: it would loop");
        }
        continue;
      }
      PackageEntry folder;
      folder.name = name;
      folder.folder = true;
      result_.entries.push_back(std::move(folder));
      chain.push_back(real->identity);
      LayOut(*real, name + "/", chain, link);
      chain.pop_back();
    }
  }

  Node root_;
  SourceFolder result_;
  std::vector<const Node*> folders_in_order_;
  std::vector<const Node*> files_in_order_;
  std::map<FileIdentity, const Node*, IdentityLess> folders_;
  std::map<FileIdentity, const Node*, IdentityLess> files_;
  bool files_indexed_ = false;
  std::map<const Node*, LinkTarget> links_;
  std::set<const Node*> looped_;
};

}  // namespace

bool SourceFolder::HoldsFolder(const FileIdentity& folder) const {
  return std::find(folders.begin(), folders.end(), folder) != folders.end();
}

bool SourceFolder::HoldsTopLevel(std::string_view name) const {
  return std::any_of(entries.begin(), entries.end(), [&](const PackageEntry& e) {
    return e.name.find('/') == std::string::npos && EqualsIgnoreAsciiCase(e.name, name);
  });
}

void AddTopLevelFile(SourceFolder& folder, const std::string& name,
                     const std::string& source_path) {
  std::error_code ec;
  if (!fs::is_regular_file(fs::status(PathOf(source_path), ec))) {
    throw FileError("\"" + source_path + "\" is not a file");
  }
  const fs::file_time_type t = fs::last_write_time(PathOf(source_path), ec);
  if (ec) throw FileError("cannot read the time of \"" + source_path + "\": " + ec.message());
  PackageEntry e;
  e.name = name;
  e.source_path = source_path;
  e.mtime = std::chrono::duration_cast<std::chrono::seconds>(
                std::chrono::file_clock::to_sys(t).time_since_epoch())
                .count();
  const auto at = std::lower_bound(
      folder.entries.begin(), folder.entries.end(), e.name,
      [](const PackageEntry& entry, const std::string& n) { return entry.name < n; });
  folder.entries.insert(at, std::move(e));
}

SourceFolder CollectFolder(const std::string& source_dir) {
  Collector collector(source_dir);
  return collector.Take();
}

}  // namespace zipsetup
