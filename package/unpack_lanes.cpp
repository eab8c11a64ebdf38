#include "package/unpack_lanes.h"

#include <algorithm>
#include <utility>

namespace zipsetup {

struct UnpackLanes::Lane {
  File package;
  ItemDecoder decoder;
  std::unique_ptr<Thread> thread;  // last: started once the rest is there
};

UnpackLanes::UnpackLanes(const std::string& path, const ArchiveDirectory& dir,
                         const ZipCryptoKeys& keys, unsigned lanes)
    : dir_(dir), keys_(keys) {
  for (unsigned i = 0; i < std::max(1u, lanes); ++i) {
    auto lane = std::make_unique<Lane>();
    lane->package = File::Open(path, File::Mode::kRead);
    lanes_.push_back(std::move(lane));
  }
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
    changed_.NotifyAll();
  }
  for (auto& lane : lanes_) lane->thread.reset();  // joins
}

void UnpackLanes::Submit(UnpackJob& job) {
  MutexLock lock(mutex_);
  queue_.push_back(&job);
  changed_.NotifyAll();
}

bool UnpackLanes::Wait(UnpackJob& job, std::vector<int>& progress) {
  MutexLock lock(mutex_);
  while (job.progress.empty() && !job.done) changed_.Wait(mutex_);
  progress.insert(progress.end(), job.progress.begin(), job.progress.end());
  job.progress.clear();
  return job.done;
}

void UnpackLanes::Cancel(UnpackJob& job) {
  MutexLock lock(mutex_);
  job.cancelled = true;
}

void UnpackLanes::StopAll() {
  MutexLock lock(mutex_);
  for (UnpackJob* job : queue_) {
    job->cancelled = true;
    job->done = true;
    job->problem = ItemProblem{ItemFailure::kAborted, {}};
  }
  queue_.clear();
  for (UnpackJob* job : running_) job->cancelled = true;
  while (!running_.empty()) changed_.Wait(mutex_);
}

void UnpackLanes::Run(Lane& lane) {
  for (;;) {
    UnpackJob* job = nullptr;
    {
      MutexLock lock(mutex_);
      while (queue_.empty() && !quit_) changed_.Wait(mutex_);
      if (quit_) return;
      job = queue_.front();
      queue_.pop_front();
      running_.push_back(job);
    }
    FileSink sink(*job->out);
    const ItemProgress progress = [this, job](int percent, bool& abort) {
      MutexLock lock(mutex_);
      job->progress.push_back(percent);
      abort = job->cancelled;
      changed_.NotifyAll();
    };
    std::optional<ItemProblem> problem =
        lane.decoder.Decode(lane.package, dir_, *job->item, keys_, sink, progress);
    if (!problem) {
      const ArchiveItem& item = *job->item;
      job->out->SetModificationTime(item.modification_time);
      // Only DOS and Windows hosts store these bits in the low byte.
      if (const int host = item.version_made_by >> 8; host == 0 || host == 10 || host == 14) {
        job->out->SetDosAttributes(static_cast<uint8_t>(item.external_attributes & 0x07));
      }
    }
    MutexLock lock(mutex_);
    job->problem = std::move(problem);
    job->done = true;
    running_.erase(std::find(running_.begin(), running_.end(), job));
    changed_.NotifyAll();
  }
}

}  // namespace zipsetup
