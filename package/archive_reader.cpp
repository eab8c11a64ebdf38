#include "package/archive_reader.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "package/early_items.h"
#include "package/item_decoder.h"
#include "package/masks.h"
#include "package/unpack_lanes.h"
#include "package/zip_crypto.h"
#include "package/zip_directory.h"
#include "system/file.h"
#include "system/install_journal.h"
#include "system/path.h"
#include "system/scope_exit.h"
#include "system/text.h"
#include "system/thread.h"

namespace zipsetup {

namespace {

class DiscardSink : public ItemSink {
 public:
  FileStatus Write(const unsigned char*, size_t) override { return {}; }
};

class StringSink : public ItemSink {
 public:
  StringSink(std::string& out, size_t limit) : out_(out), limit_(limit) {}
  FileStatus Write(const unsigned char* data, size_t size) override {
    const size_t room = limit_ - std::min(limit_, kept_);
    const size_t take = std::min(room, size);
    out_.append(reinterpret_cast<const char*>(data), take);
    kept_ += take;
    return {};
  }

 private:
  std::string& out_;
  size_t limit_;
  size_t kept_ = 0;
};

// How many items may be on their way at once beyond the one whose news goes
// out: enough to keep every lane busy behind a large item, few enough that
// their open files and unsent news stay small.
constexpr size_t kLookahead = 32;

// A zstd item larger than this has the window of its frame read before it
// goes to a lane.
constexpr int64_t kWindowKnownFrom = 1024 * 1024;

// One item of an extraction, from being got ready to its end.
struct Slot {
  UnpackJob job;                       // job.item: the item
  std::optional<ItemProblem> problem;  // failed before or in its lane
  std::exception_ptr error;            // ends the whole extraction at its turn
  std::optional<InstallJournal::FileTicket> ticket;
  bool submitted = false;
};

// The items of one extraction from the head on, in order: got ready ahead of
// their turn, their news taken at it.
struct Window {
  // slots.front(): the head, whose news goes out as it comes. Each slot where
  // it was made, for the lanes hold its job: a vector of owners, not a deque,
  // whose code cost the setup more than moving the few pointers on.
  std::vector<std::unique_ptr<Slot>> slots;
  size_t next = 0;  // the first item not yet in the window
  // Items beyond it begun ahead of their turn, in archive order, each with
  // its index: they join the window when it reaches them.
  std::vector<std::pair<size_t, std::unique_ptr<Slot>>> early;
};

// Lanes beyond these gain nothing: on a machine of 15 processors, 15 lanes
// extracted the benchmark's package a quarter slower than 8 did (they contend
// for the memory and the file system), and each lane costs memory.
constexpr unsigned kMostLanes = 8;

// Items of at least this much stored data, beyond the first window, begin at
// the start of an extraction on more than one lane: as many as there are
// lanes, the largest.
constexpr int64_t kEarlyFrom = 4 * 1024 * 1024;

// How many lanes an extraction runs: `threads`, or for 0 one per processor
// (at most kMostLanes).
unsigned LaneCount(unsigned threads) {
  return threads == 0 ? std::min(ProcessorCount(), kMostLanes) : threads;
}

// The lanes for an extraction from the package at `path`. Throws ArchiveError
// kInvalidStream when the package cannot be opened again.
std::unique_ptr<UnpackLanes> OpenLanes(const std::string& path, const ArchiveDirectory& dir,
                                       const ZipCryptoKeys& keys, unsigned lanes) {
  try {
    return std::make_unique<UnpackLanes>(path, dir, keys, lanes);
  } catch (const FileError& e) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream,
                       std::string("Invalid Stream: ") + e.what());
  }
}

}  // namespace

struct ArchiveReader::State {
  ZipCryptoKeys keys;  // derived from the password once, copied per item
  std::string base_directory;
  ItemProgressHandler on_item;
  ArchiveProgressHandler on_archive;
  unsigned threads = 0;  // 0: one per processor

  File file;
  std::string path;
  bool open = false;
  UnpackLanes* lanes = nullptr;  // while an extraction runs
  ArchiveDirectory dir;
  std::vector<FailedItem> failed;

  ItemDecoder decoder;

  void Record(const ArchiveItem& item, const ItemProblem& f) {
    failed.push_back({item.stored_name, f.reason, f.detail, f.fault});
  }

  // Decrypts, inflates and checks one item into `sink`, firing the item
  // progress handler when `progress` is set. Nothing on success.
  std::optional<ItemProblem> Extract(const ArchiveItem& item, ItemSink& sink, bool progress);
  // Gets one item ready for a lane: its name checked, its folders made and
  // its file begun in the journal (the journal is used on this thread only).
  void Prepare(Slot& slot, InstallJournal& journal, UnpackLanes& unpack_lanes);

  // The phases of UnpackMatching with a journal, on the calling thread.
  // On more than one lane, gets the largest items beyond the first window
  // ready at once (EarlyItems), into window.early.
  void BeginEarly(Window& window, std::string_view include, std::string_view exclude,
                  InstallJournal& journal, UnpackLanes& unpack_lanes, unsigned lane_count);
  // Adds items to `window` until it holds kLookahead or none is left; those
  // matching `include` and not `exclude` are got ready (Prepare).
  void Fill(Window& window, std::string_view include, std::string_view exclude,
            InstallJournal& journal, UnpackLanes& unpack_lanes);
  // Waits until the lane has done with `slot`, handing its progress to the
  // item handler as it comes; the journal then keeps the item's file, or
  // undoes it when the item failed or the handler answered abort. Sets
  // slot.problem to how the item ended.
  void AwaitAndEnd(Slot& slot, InstallJournal& journal, UnpackLanes& unpack_lanes);
  // Every item in `window` ends unwritten; what was begun goes again.
  void Drop(Window& window, InstallJournal& journal, UnpackLanes& unpack_lanes);
  // Tells the archive handler that `done` of `count` items are through.
  // True when it answers abort.
  bool ArchiveProgressAborts(size_t done, size_t count);
};

void ArchiveReader::State::Prepare(Slot& slot, InstallJournal& journal, UnpackLanes& unpack_lanes) {
  const ArchiveItem& item = *slot.job.item;
  const auto parts = SafeRelativeComponents(item.stored_name);
  if (!parts) {
    slot.problem = ItemProblem{ItemFailure::kUnsafePath, *UnsafeItemNameReason(item.stored_name)};
    return;
  }
  if (parts->empty() && !item.is_folder) {
    slot.problem = ItemProblem{ItemFailure::kUnsafePath, "no name"};
    return;
  }
  std::vector<std::string_view> folders = *parts;
  if (!item.is_folder) folders.pop_back();
  try {
    journal.MakeFolders(folders);
  } catch (const LinkInTheWayError& e) {
    slot.problem = ItemProblem{ItemFailure::kUnsafePath, e.what()};
    return;
  } catch (const FileError& e) {
    // A folder on its path cannot be made: the extraction ends at its turn.
    slot.error = std::make_exception_ptr(ArchiveError(ArchiveError::Kind::kIoError, e.what()));
    return;
  }
  if (item.is_folder) return;
  try {
    slot.ticket = journal.BeginFile(folders, parts->back());
  } catch (const LinkInTheWayError& e) {
    slot.problem = ItemProblem{ItemFailure::kUnsafePath, e.what()};
    return;
  } catch (const FileError& e) {
    slot.problem = ItemProblem{ItemFailure::kCannotWrite, e.what(), e.kind()};
    return;
  }
  slot.job.out = &journal.FileOf(*slot.ticket);
  // A small item's content bounds its window; a large one's frame may ask
  // for less than its content, and the lanes then run more such items at once.
  if (item.unpacked_size > kWindowKnownFrom)
    slot.job.zstd_window = ZstdWindowOf(file, dir, item, keys);
  unpack_lanes.Submit(slot.job);
  slot.submitted = true;
}

std::optional<ItemProblem> ArchiveReader::State::Extract(const ArchiveItem& item, ItemSink& sink,
                                                         bool progress) {
  ItemProgress report;
  if (progress && on_item) {
    report = [this, &item](int percent, bool& abort) { on_item(item, percent, abort); };
  }
  return decoder.Decode(file, dir, item, keys, sink, report);
}

void ArchiveReader::State::BeginEarly(Window& window, std::string_view include,
                                      std::string_view exclude, InstallJournal& journal,
                                      UnpackLanes& unpack_lanes, unsigned lane_count) {
  if (lane_count < 2) return;
  const auto extracted = [include, exclude](const ArchiveItem& item) {
    return MatchesMaskList(include, item.stored_name, item.is_folder) &&
           !MatchesMaskList(exclude, item.stored_name, item.is_folder);
  };
  for (const size_t index : EarlyItems(dir.items, kLookahead, lane_count, kEarlyFrom, extracted)) {
    auto slot = std::make_unique<Slot>();
    slot->job.item = &dir.items[index];
    // What fails here is recorded, or ends the extraction, at the item's turn.
    Prepare(*slot, journal, unpack_lanes);
    window.early.emplace_back(index, std::move(slot));
  }
}

void ArchiveReader::State::Fill(Window& window, std::string_view include, std::string_view exclude,
                                InstallJournal& journal, UnpackLanes& unpack_lanes) {
  while (window.next < dir.items.size() && window.slots.size() < kLookahead) {
    if (!window.early.empty() && window.early.front().first == window.next) {
      window.slots.push_back(std::move(window.early.front().second));
      window.early.erase(window.early.begin());
      ++window.next;
      continue;
    }
    Slot& slot = *window.slots.emplace_back(std::make_unique<Slot>());
    slot.job.item = &dir.items[window.next++];
    const ArchiveItem& item = *slot.job.item;
    if (MatchesMaskList(include, item.stored_name, item.is_folder) &&
        !MatchesMaskList(exclude, item.stored_name, item.is_folder)) {
      Prepare(slot, journal, unpack_lanes);
    }
  }
}

void ArchiveReader::State::AwaitAndEnd(Slot& slot, InstallJournal& journal,
                                       UnpackLanes& unpack_lanes) {
  const ArchiveItem& item = *slot.job.item;
  bool aborted = false;
  std::vector<int> progress;
  for (bool done = false; !done;) {
    progress.clear();
    done = unpack_lanes.Wait(slot.job, progress);
    for (const int percent : progress) {
      if (aborted || !on_item) break;
      on_item(item, percent, aborted);
      if (aborted) unpack_lanes.Cancel(slot.job);
    }
  }
  // An abort answer ends the item even when its lane had already finished.
  std::optional<ItemProblem> problem =
      aborted ? ItemProblem{ItemFailure::kAborted, {}} : slot.job.problem;
  // The file is the journal's: an undo from a handler may have taken it.
  if (const FileStatus kept = journal.EndFile(*slot.ticket, !problem); !kept) {
    problem = ItemProblem{ItemFailure::kCannotWrite, kept.failure().text, kept.failure().kind};
  }
  slot.ticket.reset();
  slot.problem = std::move(problem);
}

void ArchiveReader::State::Drop(Window& window, InstallJournal& journal,
                                UnpackLanes& unpack_lanes) {
  unpack_lanes.StopAll();
  for (const std::unique_ptr<Slot>& slot : window.slots) {
    if (slot->ticket) static_cast<void>(journal.EndFile(*slot->ticket, false));
  }
  for (const auto& [index, slot] : window.early) {
    if (slot->ticket) static_cast<void>(journal.EndFile(*slot->ticket, false));
  }
  window.slots.clear();
  window.early.clear();
}

bool ArchiveReader::State::ArchiveProgressAborts(size_t done, size_t count) {
  bool abort = false;
  const int percent = done == count ? 100 : static_cast<int>(done * 100 / count);
  if (on_archive) on_archive(percent, abort);
  return abort;
}

ArchiveReader::ArchiveReader() : state_(std::make_unique<State>()) {}
ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::SetPassword(std::string password) { state_->keys = ZipCryptoKeys(password); }

void ArchiveReader::SetFileName(const std::string& path, int64_t start, int64_t end) {
  Close();
  if (!FileExists(path)) throw ArchiveError(ArchiveError::Kind::kFileNotFound, "File not found");
  File file;
  try {
    file = File::Open(path, File::Mode::kRead);
  } catch (const FileError& e) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream,
                       std::string("Invalid Stream: ") + e.what());
  }
  const FileResult<int64_t> file_size = file.Size();
  // A size that cannot be read is refused below, as an empty file is.
  int64_t size = file_size ? file_size.value() : 0;
  // Everything below reads up to `size`: an archive that ends early ends there.
  if (end >= 0 && end < size) size = end;
  if (size <= 0 || start < 0 || start >= size) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream, "Invalid Stream");
  }
  state_->dir = ReadArchiveDirectory(file, size, start);
  state_->file = std::move(file);
  state_->path = path;
  state_->failed.clear();
  state_->open = true;
}

void ArchiveReader::Close() {
  state_->open = false;
  static_cast<void>(state_->file.Close());  // read only: nothing to lose
  state_->dir = ArchiveDirectory{};
}

bool ArchiveReader::IsOpen() const { return state_->open; }

int64_t ArchiveReader::ArchiveStart() const { return state_->open ? state_->dir.base : 0; }

void ArchiveReader::SetBaseDirectory(const std::string& folder) {
  std::string f = folder;
  if (f.size() > 1 && IsSeparator(f.back()) && f[f.size() - 2] != ':') f.pop_back();
  if (f.empty() || !DirectoryExists(f)) {
    throw ArchiveError(ArchiveError::Kind::kNoDirectory, "Directory does not exist");
  }
  state_->base_directory = std::move(f);
}

const std::string& ArchiveReader::BaseDirectory() const { return state_->base_directory; }

void ArchiveReader::SetOnArchiveItemProgress(ItemProgressHandler handler) {
  state_->on_item = std::move(handler);
}

void ArchiveReader::SetThreadCount(unsigned count) { state_->threads = count; }

void ArchiveReader::SetOnArchiveProgress(ArchiveProgressHandler handler) {
  state_->on_archive = std::move(handler);
}

int ArchiveReader::ItemCount() const {
  return state_->open ? static_cast<int>(state_->dir.items.size()) : 0;
}

const ArchiveItem& ArchiveReader::ItemAt(int index) const {
  return state_->dir.items.at(static_cast<size_t>(index));
}

std::optional<int> ArchiveReader::IndexOfItem(std::string_view name) const {
  if (!state_->open) return std::nullopt;
  const auto& items = state_->dir.items;
  for (size_t i = 0; i < items.size(); ++i) {
    if (EqualsIgnoreAsciiCase(items[i].stored_name, name)) return static_cast<int>(i);
  }
  return std::nullopt;
}

void ArchiveReader::UnpackItemToStream(std::string_view name, std::string& stream) {
  if (const std::optional<int> index = IndexOfItem(name)) {
    UnpackItemPrefix(*index, SIZE_MAX, stream);
  }
}

bool ArchiveReader::UnpackItemPrefix(int index, size_t limit, std::string& prefix) {
  const ArchiveItem& item = ItemAt(index);
  if (item.is_folder) return true;
  StringSink sink(prefix, limit);
  if (const auto f = state_->Extract(item, sink, true)) {
    state_->Record(item, *f);
    return false;
  }
  return true;
}

void ArchiveReader::UnpackMatching(std::string_view include, std::string_view exclude) {
  if (!state_->open) throw ArchiveError(ArchiveError::Kind::kNoArchive, "No archive is open");
  if (state_->dir.items.empty()) return;
  if (state_->base_directory.empty()) {
    throw ArchiveError(ArchiveError::Kind::kNoDirectory, "Directory does not exist");
  }
  std::optional<InstallJournal> journal;
  try {
    journal.emplace(state_->base_directory);
  } catch (const FileError&) {
    throw ArchiveError(ArchiveError::Kind::kNoDirectory, "Directory does not exist");
  }
  // Without a run to undo, what was extracted stays, as over a plain overwrite.
  const ScopeExit commit([&journal] { journal->Commit(); });
  UnpackMatching(include, exclude, *journal);
}

void ArchiveReader::UnpackMatching(std::string_view include, std::string_view exclude,
                                   InstallJournal& journal) {
  State& s = *state_;
  if (!s.open) throw ArchiveError(ArchiveError::Kind::kNoArchive, "No archive is open");
  const size_t count = s.dir.items.size();
  if (count == 0) return;
  const unsigned lane_count = LaneCount(s.threads);
  const std::unique_ptr<UnpackLanes> lanes = OpenLanes(s.path, s.dir, s.keys, lane_count);
  s.lanes = lanes.get();
  const ScopeExit forget([&s] { s.lanes = nullptr; });

  Window window;
  s.BeginEarly(window, include, exclude, journal, *lanes, lane_count);
  for (size_t head = 0; head < count; ++head) {
    s.Fill(window, include, exclude, journal, *lanes);
    Slot& slot = *window.slots.front();
    if (slot.error) {
      const std::exception_ptr error = slot.error;
      s.Drop(window, journal, *lanes);
      std::rethrow_exception(error);
    }
    if (slot.submitted) s.AwaitAndEnd(slot, journal, *lanes);
    if (slot.problem) s.Record(*slot.job.item, *slot.problem);
    window.slots.erase(window.slots.begin());
    if (s.ArchiveProgressAborts(head + 1, count)) {
      s.Drop(window, journal, *lanes);
      throw ArchiveError(ArchiveError::Kind::kAborted, "Process aborted by user");
    }
  }
  bool ignored = false;
  if (s.on_archive) s.on_archive(100, ignored);
}

void ArchiveReader::StopWriting() {
  if (state_->lanes) state_->lanes->StopAll();
}

void ArchiveReader::VerifyAll() {
  State& s = *state_;
  for (const ArchiveItem& item : s.dir.items) {
    if (item.is_folder) continue;
    DiscardSink sink;
    if (const auto f = s.Extract(item, sink, false)) s.Record(item, *f);
  }
}

const std::vector<FailedItem>& ArchiveReader::FailedItems() const { return state_->failed; }

}  // namespace zipsetup
