// The ZIP reader that installs packages: our own, over zlib's inflate.
//
// It opens a ZIP archive (APPNOTE; ZIP64; stored and deflated; Traditional
// PKWARE Encryption), parses the whole central directory into plain item
// records first, and extracts by streaming. Every offset, size and count read
// from the file is checked against the file before it is used.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/archive_types.h"

namespace zipsetup {

class InstallJournal;

class ArchiveReader {
 public:
  // Per-item progress while an item's data is written: the item, the whole
  // percentage written (never 0; 100 once), and the abort answer (false on entry).
  using ItemProgressHandler =
      std::function<void(const ArchiveItem& item, int percent, bool& abort)>;
  // After each item of UnpackMatching, then once more with 100 (answer not read).
  using ArchiveProgressHandler = std::function<void(int percent, bool& abort)>;

  ArchiveReader();
  ~ArchiveReader();  // closes the archive
  ArchiveReader(const ArchiveReader&) = delete;
  ArchiveReader& operator=(const ArchiveReader&) = delete;

  void SetPassword(std::string password);

  // Opens the archive at `path` and reads its central directory. `start` is
  // where the archive begins inside the file (a package appended to a setup
  // program); offsets stored in the archive count from there. `end`, when
  // not -1, is where it ends: the bytes after it (a signature added to a
  // self-contained setup) are not read as the archive's. Throws
  // ArchiveError; the reader then holds no archive.
  void SetFileName(const std::string& path, int64_t start = 0, int64_t end = -1);
  void Close();
  bool IsOpen() const;
  // File offset that the open archive's stored offsets count from: `start`,
  // or more when bytes lie in front of the archive; 0 when none is open.
  int64_t ArchiveStart() const;

  // One trailing separator is removed unless a ":" precedes it. Throws
  // ArchiveError(kNoDirectory, "Directory does not exist") when the folder is missing.
  void SetBaseDirectory(const std::string& folder);
  const std::string& BaseDirectory() const;

  void SetOnArchiveItemProgress(ItemProgressHandler handler);
  void SetOnArchiveProgress(ArchiveProgressHandler handler);
  // How many threads decode at once in UnpackMatching: 0 (the default) one
  // per processor; 1 the calling thread alone, with no thread started.
  void SetThreadCount(unsigned count);

  int ItemCount() const;                       // 0 when no archive is open
  const ArchiveItem& ItemAt(int index) const;  // 0 .. ItemCount() - 1 only
  // Index of the item whose whole stored name equals `name` (ASCII case
  // folded; "/" and "\" differ); nothing when there is none.
  std::optional<int> IndexOfItem(std::string_view name) const;

  // Appends the content of the item named `name` to `stream`. Does nothing for
  // an unknown name. A failing item raises nothing: it is recorded in
  // FailedItems() and `stream` keeps what was written before the failure.
  void UnpackItemToStream(std::string_view name, std::string& stream);

  // Like UnpackItemToStream for the item at `index`, but keeps only the first
  // `limit` bytes in `prefix` while still decrypting, inflating and checking
  // the whole item (memory stays bounded). Fires OnArchiveItemProgress alike.
  // False when the item failed (it is recorded in FailedItems()).
  bool UnpackItemPrefix(int index, size_t limit, std::string& prefix);

  // Extracts every item matching `include` and not `exclude` (";"-separated
  // masks with * and ?, matched against the last name component) below
  // BaseDirectory(), restoring folders, times and attributes. Nothing is
  // written through a link: a link on an item's path fails the item as
  // unsafe, and a link or file at its name is replaced, never written
  // through. Failed items are skipped and recorded. Throws ArchiveError
  // kAborted when a progress handler answers abort, kIoError when a folder on
  // an item's path cannot be created, kNoArchive when nothing is open. What
  // was written stays, also after an error.
  void UnpackMatching(std::string_view include, std::string_view exclude);
  // The same below `journal`'s base, leaving it to the caller to commit or
  // undo what the extraction did.
  // Items are decoded and written on every core; the handlers are called on
  // this thread, in the same order as if one item after the other were
  // written.
  void UnpackMatching(std::string_view include, std::string_view exclude, InstallJournal& journal);
  // From inside a progress handler: stops every item being written and
  // returns once nothing writes any more, so the journal can undo the run
  // now (the end of the session). The extraction then ends at the handler's
  // abort answer. Does nothing when no extraction runs.
  void StopWriting();

  // Decrypts and inflates every item and checks its CRC, writing nothing.
  // Failed items are recorded.
  void VerifyAll();

  // Items that failed since the archive was opened, in the order they failed.
  const std::vector<FailedItem>& FailedItems() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace zipsetup
