// A folder held open, and every change below it made relative to that handle,
// never through a link.
//
// The installer runs elevated in folders that other users may have prepared.
// So each folder below a base is opened on its own, checked to be a real
// folder (a symbolic link, junction or mount point is refused), and kept open
// while it is used: on Windows without delete sharing, so it cannot be
// renamed or swapped meanwhile; on POSIX as a directory descriptor for the
// *at calls. A name given to these functions is one component, already
// checked by the name rule (system/path.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/file.h"

namespace zipsetup {

enum class EntryKind {
  kMissing,
  kFile,
  kFolder,
  kLink,   // a symbolic link, junction or mount point (to a file or a folder)
  kOther,  // a device, pipe or socket
};

// Whether a rename may replace an entry already at the new name.
enum class Replace { kNo, kYes };

class Folder {
 public:
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  Folder(Folder&& other) noexcept;
  Folder& operator=(Folder&& other) noexcept;
  ~Folder();

  // Opens the folder at `path`. Links within `path` itself are followed: the
  // base is the caller's choice. Throws FileError when it is missing or not a
  // folder.
  static Folder Open(const std::string& path);

  bool IsOpen() const;
  void Close();
  // The folder's path as the user would write it (no long-path prefix).
  const std::string& path() const { return path_; }
  // path() joined with `name`.
  std::string PathOf(std::string_view name) const;
  // The object held; a zero identity when it cannot be read.
  FileIdentity Identity() const;

  // What `name` is, the entry itself and not what a link points to.
  EntryKind KindOf(std::string_view name) const;
  // The names inside, without "." and "..", in no particular order. Throws
  // FileError when the folder cannot be read.
  std::vector<std::string> List() const;

  // Opens the subfolder `name`. Throws LinkInTheWayError when it is a link,
  // FileError when it is missing, not a folder or cannot be opened.
  Folder OpenFolder(std::string_view name) const;
  // Creates the subfolder `name`; false when anything exists there already
  // or it cannot be made.
  bool CreateFolder(std::string_view name) const;
  // Creates the new file `name` for writing. Throws FileError when anything,
  // a link included, is there already (`AlreadyExists`) or it cannot be made.
  // Others may read and delete it while it is open, never write it.
  File CreateNewFile(std::string_view name) const;

  // Renames the entry `from` to `to` in this folder; a link is renamed as a
  // link. With Replace::kYes a file or link at `to` is replaced, otherwise the
  // call fails when `to` exists. False on failure.
  bool Rename(std::string_view from, std::string_view to, Replace replace) const;
  // Removes the file or link `name` (a read-only one too); with `expected`,
  // only while `name` is still that object (kWrongKind otherwise, as for a
  // folder or another object).
  Removal RemoveFile(std::string_view name, const FileIdentity* expected = nullptr) const;
  // Removes the empty folder `name` (not a link); with `expected`, only while
  // `name` is still that folder (kWrongKind otherwise).
  Removal RemoveEmptyFolder(std::string_view name, const FileIdentity* expected = nullptr) const;
  // Where the link `name` points, as the link itself stores it (a folder link
  // made by the system's tools holds a full path). Nothing when `name` is no
  // link, or the link cannot be held as itself or read.
  std::optional<std::string> LinkTarget(std::string_view name) const;
  // Removes `name` whatever it is: a file or a link as itself, a folder with
  // everything in it, each level opened without following links. Stops at the
  // first entry that cannot be removed, and says why that one stays.
  Removal RemoveTree(std::string_view name) const;
  // RemoveTree for every entry inside; the folder itself stays. kRemoved when
  // it is empty now.
  Removal RemoveContents() const;

 private:
  intptr_t handle_ = -1;  // a directory descriptor, or a HANDLE
  std::string path_;      // UTF-8, for messages and PathOf
  std::wstring native_;   // Windows: the long-path form every call uses
};

// Writes `bytes` as the file `name` in `folder`: into a new file beside it
// first, then renamed over the old one. So a link at `name` is replaced, never
// written through, and a failure leaves the old file as it was. Throws
// FileError naming the file and the reason.
void ReplaceFile(const Folder& folder, std::string_view name, std::string_view bytes);

}  // namespace zipsetup
