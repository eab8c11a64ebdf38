// What `zipsetup build` packs from a source folder, and what it refuses there.
//
// Nothing from outside the folder may enter a package unannounced, and no
// name may go in that the installer would refuse or write somewhere else. So
// the folder is walked without following links; a link is packed only when
// what it points to lies inside the folder, and everything the package
// cannot hold faithfully is a problem that names its path.
#pragma once

#include <string>
#include <vector>

#include "package/zip_writer.h"
#include "system/file.h"

namespace zipsetup {

// Something in a source folder that cannot go into a package.
struct SourceProblem {
  std::string path;  // the source folder's path joined with the names (raw bytes)
  std::string reason;
};

struct SourceFolder {
  std::vector<PackageEntry> entries;    // sorted by name bytes
  std::vector<SourceProblem> problems;  // sorted by path; build nothing unless empty
  std::vector<FileIdentity> folders;    // every real folder inside, the top one first

  // Whether `folder` is the source folder or a folder inside it.
  bool HoldsFolder(const FileIdentity& folder) const;
  // Whether an entry named `name` lies at the top level, letter case ignored
  // as Windows ignores it.
  bool HoldsTopLevel(std::string_view name) const;
};

// Every file and folder below `source_dir` as entries: names relative to it
// with "/", folders as folder entries (so empty ones survive), files with
// `source_path` and their modification time.
//
// Problems (each names its path; a folder with a problem is not entered):
// - a name that is not valid UTF-8, or that the name rule refuses (device
//   names, a trailing dot or blank, characters Windows refuses);
// - a FIFO, socket or device;
// - a link (symbolic link, junction) whose target lies outside the folder,
//   does not exist, is a FIFO, socket or device, or is a folder that holds
//   the link (it would loop). A link to a file or folder inside is packed as
//   what it points to, a folder with its content, under the link's name;
// - an entry that cannot be opened or listed.
// Throws FileError when `source_dir` itself cannot be opened as a folder.
SourceFolder CollectFolder(const std::string& source_dir);

// Adds the file `source_path` (from outside the folder) as the top-level
// entry `name`, in name order, with the file's time. Throws FileError when the
// file cannot be read as a plain file.
void AddTopLevelFile(SourceFolder& folder, const std::string& name, const std::string& source_path);

}  // namespace zipsetup
