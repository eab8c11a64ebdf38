// Internal: extraction on every core. Worker lanes decode and write whole
// items, several at a time, each lane with its own handle on the package and
// its own decoder; the calling thread hands the items out, the lanes take the
// largest waiting one first, and the calling thread takes their news back in
// its own order, so every event stays on the calling thread and
// comes in the same order as from a single lane. With one lane there is no
// thread at all: the calling thread does the lane's rounds while it waits.
#pragma once

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "package/archive_types.h"
#include "package/item_decoder.h"
#include "package/zip_crypto.h"
#include "package/zip_directory.h"
#include "system/file.h"
#include "system/thread.h"

namespace zipsetup {

// One item for a lane to decode into `out`; the fields below `out` belong to
// the lanes and are read through UnpackLanes only.
struct UnpackJob {
  const ArchiveItem* item = nullptr;
  File* out = nullptr;
  // For a zstd item: the window its frame asks for, when known (a decoder
  // takes as much memory); otherwise as large as its content is assumed.
  std::optional<int64_t> zstd_window;

  std::vector<int> progress;  // whole percentages written, not yet taken
  bool done = false;
  // Read by the lane at every block, so without the lock; set under it.
  std::atomic<bool> cancelled = false;
  std::optional<ItemProblem> problem;
};

class UnpackLanes {
 public:
  // Opens `lanes` handles on the package at `path` and starts the lanes (as
  // threads when there are two or more). Throws FileError when the package
  // cannot be opened again.
  UnpackLanes(const std::string& path, const ArchiveDirectory& dir, const ZipCryptoKeys& keys,
              unsigned lanes);
  ~UnpackLanes();  // stops every job and waits for the lanes
  UnpackLanes(const UnpackLanes&) = delete;
  UnpackLanes& operator=(const UnpackLanes&) = delete;

  // Queues `job` before the waiting jobs of smaller items; it must live
  // until it is done (or StopAll returned).
  void Submit(UnpackJob& job);
  // Waits for news of `job`: moves its new percentages into `progress` (in
  // order) and returns whether it is done.
  bool Wait(UnpackJob& job, std::vector<int>& progress);
  // Stops `job`: it ends soon, as aborted, and writes no more.
  void Cancel(UnpackJob& job);
  // Stops every job, queued or running, and returns once no lane writes.
  void StopAll();

 private:
  struct Lane;
  struct Turn;
  // A lane thread: rounds until the lanes quit.
  void Run(Lane& lane);
  // One round of `lane`: free turns take queued items, then each item takes
  // one block. A lane thread waits for work first; the calling thread does
  // not. False when the lanes quit.
  bool Round(Lane& lane, bool wait_for_work);
  // The round's first phase: free turns of `lane` take the largest waiting
  // items they can afford into `taken` (an idle lane thread waits for one).
  // False when the lanes quit.
  bool TakeWork(Lane& lane, bool wait_for_work, std::vector<std::pair<Turn*, UnpackJob*>>& taken);
  // The largest waiting job whose decoder fits the budget (with `skip_large`,
  // of the small ones); queue_.end() for none. Under the lock.
  std::vector<UnpackJob*>::iterator Affordable(bool skip_large);
  // The round's second phase: one block of each of the lane's items.
  void TakeBlocks(Lane& lane);
  // Starts `job` in `turn`, or ends it at once when it cannot start.
  void Begin(Turn& turn, UnpackJob* job, Lane& lane);
  // Ends the turn's job with `problem` (nothing: written whole).
  void End(Turn& turn, std::optional<ItemProblem> problem);

  const std::string path_;  // the package, for each further handle on it
  const ArchiveDirectory& dir_;
  const ZipCryptoKeys keys_;
  Mutex mutex_;
  // Two kinds of waiting, apart so that news of one item wakes no idle lane
  // and a queued item no caller: lanes wait for work they can take, the
  // calling thread for news of the job it waits for (or for the last
  // running job to end, in StopAll).
  ConditionVariable work_;
  ConditionVariable news_;
  const UnpackJob* awaited_ = nullptr;  // the job the calling thread waits for
  bool stopping_ = false;               // StopAll waits for the running jobs
  // Waiting jobs, the next to take last (the largest). A vector, not a deque:
  // the reader keeps few items on their way at once, and the deque's code
  // cost the setup more than moving a few pointers.
  std::vector<UnpackJob*> queue_;
  // queue_'s size, for a busy lane to see without the lock that nothing
  // waits (it then goes on with its items instead of contending for it).
  std::atomic<size_t> queued_ = 0;
  std::vector<UnpackJob*> running_;
  int64_t decoders_claimed_ = 0;  // what the running zstd items' decoders may take
  int64_t decoders_kept_ = 0;     // what the decoders kept for a next zstd item hold
  bool quit_ = false;
  bool threads_ = false;  // false: the calling thread does the one lane's rounds
  std::vector<std::unique_ptr<Lane>> lanes_;
};

}  // namespace zipsetup
