#include "package/unpack_lanes.h"

#include <algorithm>
#include <utility>

#include "package/zip_records.h"

namespace zipsetup {

namespace {

// How many items one lane takes turns among: their decryption chains
// interleave, so four together cost little more than one.
constexpr int kItemsPerLane = 4;
// An encrypted item of at least this much stored data is decrypted on a
// thread of its own, ahead of its lane (one such item per lane at a time):
// alone at the end, it would otherwise keep one core busy with the key
// chain and the inflating both.
constexpr int64_t kReadAheadFrom = 4 * 1024 * 1024;
// The memory that the decoders of the zstd items in flight may claim
// together: a decoder keeps a window of up to 8 MiB (as much as the item
// holds, at most), which on every turn of every lane at once would be far
// more than an install may take. An item that does not fit waits until others
// have ended, while smaller ones go past it; one item always fits when no
// other holds any. This holds the decoders of two frames of 8 MiB windows,
// or of four of the 4 MiB that our writer's frames ask for at most.
constexpr int64_t kDecoderBudget = 18 * 1024 * 1024;
// What the decoders that turns keep for their next zstd item may hold
// together, beside the budget above. A decoder made anew costs its window's
// first touch, which over many small items adds up; kept for every turn
// whatever it held, they would outgrow the budget on a machine of many lanes.
constexpr int64_t kKeptDecodersBudget = 4 * 1024 * 1024;
// A decoder of a larger window is not kept at all.
constexpr int64_t kKeepDecoderCostUpTo = 1536 * 1024;

// What a zstd item's decoder takes: its window (as large as the item's
// content at most), its input and output buffers of up to a block each side
// of the window, and its tables. Nothing for the other methods.
int64_t DecoderCost(const UnpackJob& job) {
  if (job.item->method != zip::kMethodZstd) return 0;
  constexpr int64_t kBlock = 128 * 1024;
  constexpr int64_t kTables = 96 * 1024;
  int64_t window = std::clamp<int64_t>(job.item->unpacked_size, 1, int64_t{1} << kZstdWindowLogMax);
  if (job.zstd_window) window = std::clamp<int64_t>(*job.zstd_window, 1, window);
  return window + 3 * std::min(window, kBlock) + kTables;
}

}  // namespace

// One of a lane's items: its stream and where it goes.
struct UnpackLanes::Turn {
  ItemStream stream;
  UnpackJob* job = nullptr;
  std::unique_ptr<FileSink> sink;
  int64_t claim = 0;  // of the decoder budget, while the job runs
  int64_t kept = 0;   // of the kept decoders' budget, while no zstd job runs
};

struct UnpackLanes::Lane {
  File package;
  Turn turns[kItemsPerLane];
  // The turns take their blocks one after the other, so they share this.
  std::vector<unsigned char> out = std::vector<unsigned char>(ItemStream::kOutputBlock);
  std::unique_ptr<Thread> thread;  // last: started once the rest is there
};

UnpackLanes::UnpackLanes(const std::string& path, const ArchiveDirectory& dir,
                         const ZipCryptoKeys& keys, unsigned lanes)
    : path_(path), dir_(dir), keys_(keys) {
  threads_ = lanes > 1;
  for (unsigned i = 0; i < std::max(1u, lanes); ++i) {
    auto lane = std::make_unique<Lane>();
    lane->package = File::Open(path, File::Mode::kRead);
    lanes_.push_back(std::move(lane));
  }
  if (!threads_) return;
  for (auto& lane : lanes_) {
    Lane& l = *lane;
    l.thread = std::make_unique<Thread>([this, &l] { Run(l); });
  }
}

UnpackLanes::~UnpackLanes() {
  {
    MutexLock lock(mutex_);
    quit_ = true;
    for (UnpackJob* job : running_) job->cancelled = true;
    work_.NotifyAll();
  }
  for (auto& lane : lanes_) lane->thread.reset();  // joins
}

void UnpackLanes::Submit(UnpackJob& job) {
  MutexLock lock(mutex_);
  // The largest waiting item goes first: started last, it would keep one
  // lane busy alone at the end. Items of the same size keep their order; the
  // caller takes the news in its own order anyway. The next to take is the
  // queue's last, so the job goes before every one at least as large.
  const auto before = std::find_if(queue_.begin(), queue_.end(), [&job](const UnpackJob* queued) {
    return queued->item->packed_size >= job.item->packed_size;
  });
  queue_.insert(before, &job);
  queued_ = queue_.size();
  // One lane wakes; one that takes work while more waits wakes the next.
  work_.NotifyOne();
}

bool UnpackLanes::Wait(UnpackJob& job, std::vector<int>& progress) {
  for (;;) {
    {
      MutexLock lock(mutex_);
      if (threads_) {
        awaited_ = &job;
        while (job.progress.empty() && !job.done) news_.Wait(mutex_);
        awaited_ = nullptr;
      }
      if (!job.progress.empty() || job.done) {
        progress.insert(progress.end(), job.progress.begin(), job.progress.end());
        job.progress.clear();
        return job.done;
      }
    }
    // The job is queued or in the lane's turns, so each round brings it on.
    Round(*lanes_.front(), false);
  }
}

void UnpackLanes::Cancel(UnpackJob& job) {
  MutexLock lock(mutex_);
  job.cancelled = true;
}

void UnpackLanes::StopAll() {
  {
    MutexLock lock(mutex_);
    for (UnpackJob* job : queue_) {
      job->cancelled = true;
      job->done = true;
      job->problem = ItemProblem{ItemFailure::kAborted, {}};
    }
    queue_.clear();
    queued_ = 0;
    for (UnpackJob* job : running_) job->cancelled = true;
    if (threads_) {
      stopping_ = true;
      while (!running_.empty()) news_.Wait(mutex_);
      stopping_ = false;
      return;
    }
  }
  // Without lane threads no round runs now: the lane's items end here.
  for (auto& turn : lanes_.front()->turns) {
    if (turn.job) End(turn, ItemProblem{ItemFailure::kAborted, {}});
  }
}

void UnpackLanes::Begin(Turn& turn, UnpackJob* job, Lane& lane) {
  turn.job = job;
  turn.sink = std::make_unique<FileSink>(*job->out);
  ItemProgress progress = [this, job](int percent, bool& abort) {
    MutexLock lock(mutex_);
    job->progress.push_back(percent);
    abort = job->cancelled;
    if (job == awaited_) news_.NotifyOne();
  };
  if (auto problem = turn.stream.Begin(lane.package, dir_, *job->item, keys_, *turn.sink,
                                       std::move(progress))) {
    End(turn, std::move(problem));
    return;
  }
  if (threads_ && job->item->packed_size >= kReadAheadFrom &&
      std::none_of(std::begin(lane.turns), std::end(lane.turns),
                   [](const Turn& other) { return other.stream.reading_ahead(); })) {
    // A handle of its own for the reading thread; without one the lane
    // reads as for any item.
    try {
      static_cast<void>(turn.stream.ReadAhead(File::Open(path_, File::Mode::kRead)));
    } catch (const FileError&) {
    }
  }
}

void UnpackLanes::End(Turn& turn, std::optional<ItemProblem> problem) {
  UnpackJob* job = turn.job;
  if (!problem) {
    const ArchiveItem& item = *job->item;
    // The content is what counts: a time or attribute that cannot be set
    // leaves the item installed.
    static_cast<void>(job->out->SetModificationTime(item.modification_time));
    // Only DOS and Windows hosts store these bits in the low byte.
    if (const int host = item.version_made_by >> 8; host == 0 || host == 10 || host == 14) {
      static_cast<void>(
          job->out->SetDosAttributes(static_cast<uint8_t>(item.external_attributes & 0x07)));
    }
  }
  turn.stream.Release();
  turn.job = nullptr;
  turn.sink.reset();
  bool keep_decoder = true;
  {
    MutexLock lock(mutex_);
    if (turn.claim > 0) {
      decoders_claimed_ -= turn.claim;
      keep_decoder =
          turn.claim <= kKeepDecoderCostUpTo && decoders_kept_ + turn.claim <= kKeptDecodersBudget;
      if (keep_decoder) {
        turn.kept = turn.claim;
        decoders_kept_ += turn.kept;
      }
      turn.claim = 0;
      // What the decoders claimed is free again: lanes waiting for it may take work.
      work_.NotifyAll();
    }
    job->problem = std::move(problem);
    job->done = true;
    running_.erase(std::find(running_.begin(), running_.end(), job));
    if (job == awaited_ || (stopping_ && running_.empty())) news_.NotifyOne();
  }
  if (!keep_decoder) turn.stream.DropDecoder();
}

void UnpackLanes::Run(Lane& lane) {
  while (Round(lane, true)) {
  }
}

bool UnpackLanes::Round(Lane& lane, bool wait_for_work) {
  std::vector<std::pair<Turn*, UnpackJob*>> taken;
  if (!TakeWork(lane, wait_for_work, taken)) return false;
  for (auto& [turn, job] : taken) Begin(*turn, job, lane);
  TakeBlocks(lane);
  return true;
}

namespace {

// A lane thread takes one large item at a time: its thread reading ahead is
// one per lane, and large items that shared a lane would leave other lanes
// idle at the end. The calling thread, the only lane, takes them together,
// their key chains decrypted in step.
bool Large(const UnpackJob* job) { return job->item->packed_size >= kReadAheadFrom; }

}  // namespace

std::vector<UnpackJob*>::iterator UnpackLanes::Affordable(bool skip_large) {
  for (auto it = queue_.rbegin(); it != queue_.rend(); ++it) {
    if (skip_large && Large(*it)) continue;
    const int64_t cost = DecoderCost(**it);
    if (cost == 0 || decoders_claimed_ == 0 || cost <= kDecoderBudget - decoders_claimed_) {
      return std::next(it).base();
    }
  }
  return queue_.end();
}

bool UnpackLanes::TakeWork(Lane& lane, bool wait_for_work,
                           std::vector<std::pair<Turn*, UnpackJob*>>& taken) {
  // A busy lane takes the lock only when it has a free turn and something waits.
  const auto free = [](const Turn& turn) { return turn.job == nullptr; };
  const auto free_turns = std::count_if(std::begin(lane.turns), std::end(lane.turns), free);
  if (free_turns == 0 || (free_turns < kItemsPerLane && queued_ == 0)) return true;
  MutexLock lock(mutex_);
  bool holds_large = std::any_of(std::begin(lane.turns), std::end(lane.turns),
                                 [](const Turn& turn) { return turn.job && Large(turn.job); });
  const auto skip_large = [&] { return threads_ && holds_large; };
  // Only an idle lane waits: it holds nothing, so skips nothing.
  while (wait_for_work && free_turns == kItemsPerLane && !quit_ &&
         Affordable(false) == queue_.end()) {
    work_.Wait(mutex_);
  }
  if (quit_) return false;
  for (auto& turn : lane.turns) {
    if (turn.job) continue;
    const auto next = Affordable(skip_large());
    if (next == queue_.end()) break;
    // A decoder kept from an earlier item keeps its buffers, which may be
    // the larger: the item claims what the two need at most.
    if (const int64_t cost = DecoderCost(**next); cost > 0) {
      turn.claim = std::max(cost, turn.kept);
      decoders_claimed_ += turn.claim;
      decoders_kept_ -= turn.kept;
      turn.kept = 0;
    }
    holds_large = holds_large || Large(*next);
    taken.emplace_back(&turn, *next);
    running_.push_back(*next);
    queue_.erase(next);
  }
  queued_ = queue_.size();
  if (!taken.empty() && !queue_.empty()) work_.NotifyOne();
  return true;
}

void UnpackLanes::TakeBlocks(Lane& lane) {
  // One block of each item: read, decrypt together, take. An item read
  // ahead whose next block is not decrypted yet sits the round out while
  // other items have work: waiting for it would hold them to its key chain's
  // pace, and the item whose news goes out next may be among them.
  const auto running = std::count_if(std::begin(lane.turns), std::end(lane.turns),
                                     [](const Turn& turn) { return turn.job != nullptr; });
  ZipCryptoKeys* keys[kItemsPerLane];
  unsigned char* blocks[kItemsPerLane];
  size_t sizes[kItemsPerLane];
  bool took[kItemsPerLane] = {};
  int encrypted = 0;
  for (int i = 0; i < kItemsPerLane; ++i) {
    Turn& turn = lane.turns[i];
    if (!turn.job) continue;
    if (running > 1 && !turn.stream.BlockReady()) continue;
    took[i] = true;
    if (turn.job->cancelled) {
      End(turn, ItemProblem{ItemFailure::kAborted, {}});
    } else if (!turn.stream.ReadBlock()) {
      End(turn, turn.stream.End());
    } else if (ZipCryptoKeys* k = turn.stream.keys()) {
      keys[encrypted] = k;
      blocks[encrypted] = turn.stream.block();
      sizes[encrypted] = turn.stream.block_size();
      ++encrypted;
    }
  }
  ZipCryptoKeys::DecryptEach(keys, blocks, sizes, encrypted);
  for (int i = 0; i < kItemsPerLane; ++i) {
    Turn& turn = lane.turns[i];
    if (took[i] && turn.job && !turn.stream.TakeBlock(lane.out.data())) {
      End(turn, turn.stream.End());
    }
  }
}

}  // namespace zipsetup
