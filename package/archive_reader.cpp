#include "package/archive_reader.h"

#include <zlib.h>

#include <optional>
#include <utility>

#include "package/block_worker.h"
#include "package/zip_crypto.h"
#include "package/zip_directory.h"
#include "package/zip_format.h"
#include "system/file.h"
#include "system/install_journal.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

using namespace zip;

namespace {

constexpr size_t kInputBlock = 256 * 1024;
constexpr size_t kOutputBlock = 256 * 1024;

// Where an item's bytes go.
class ItemSink {
 public:
  virtual ~ItemSink() = default;
  // False when the bytes cannot be taken; Error() then says why.
  virtual bool Write(const unsigned char* data, size_t size) = 0;
  virtual std::string Error() const { return {}; }
};

class DiscardSink : public ItemSink {
 public:
  bool Write(const unsigned char*, size_t) override { return true; }
};

class StringSink : public ItemSink {
 public:
  StringSink(std::string& out, size_t limit) : out_(out), limit_(limit) {}
  bool Write(const unsigned char* data, size_t size) override {
    const size_t room = limit_ - std::min(limit_, kept_);
    const size_t take = std::min(room, size);
    out_.append(reinterpret_cast<const char*>(data), take);
    kept_ += take;
    return true;
  }

 private:
  std::string& out_;
  size_t limit_;
  size_t kept_ = 0;
};

class FileSink : public ItemSink {
 public:
  explicit FileSink(File& file) : file_(file) {}
  bool Write(const unsigned char* data, size_t size) override { return file_.Write(data, size); }
  std::string Error() const override { return file_.LastError(); }

 private:
  File& file_;
};

int WholePercent(int64_t written, int64_t size) {
  if (written >= size) return 100;
  if (size <= INT64_MAX / 100) return static_cast<int>(written * 100 / size);
  return static_cast<int>(written / (size / 100));
}

struct Failure {
  ItemFailure reason;
  std::string detail;
};

}  // namespace

const char* ItemFailureText(ItemFailure failure) {
  switch (failure) {
    case ItemFailure::kWrongPassword:
      return "wrong password";
    case ItemFailure::kUnsupportedMethod:
      return "unsupported compression method";
    case ItemFailure::kUnsupportedVersion:
      return "unsupported version needed to extract";
    case ItemFailure::kDataError:
      return "data error";
    case ItemFailure::kCrcMismatch:
      return "CRC mismatch";
    case ItemFailure::kUnsafePath:
      return "unsafe path";
    case ItemFailure::kCannotWrite:
      return "cannot write";
    case ItemFailure::kAborted:
      return "aborted";
  }
  return "failed";
}

struct ArchiveReader::State {
  State() { inflate_ready = inflateInit2(&zs, -MAX_WBITS) == Z_OK; }
  ~State() {
    if (inflate_ready) inflateEnd(&zs);
  }

  std::string password;
  ZipCryptoKeys keys;  // derived from the password once, copied per item
  std::string base_directory;
  ItemProgressHandler on_item;
  ArchiveProgressHandler on_archive;

  File file;
  bool open = false;
  ArchiveDirectory dir;
  std::vector<FailedItem> failed;

  z_stream zs{};
  bool inflate_ready = false;
  std::vector<unsigned char> in_buf;
  std::vector<unsigned char> in_buf2;  // the block the helper thread prepares
  std::vector<unsigned char> out_buf;
  BlockWorker worker;  // declared last: destroyed (joined) first

  void Record(const ArchiveItem& item, const Failure& f) {
    failed.push_back({item.stored_name, f.reason, f.detail});
  }

  // Decrypts, inflates and checks one item into `sink`, firing the item
  // progress handler when `progress` is set. Nothing on success.
  std::optional<Failure> Extract(const ArchiveItem& item, ItemSink& sink, bool progress);
  // Writes one item below the journal's base. Nothing on success. Throws
  // ArchiveError kIoError when a folder on its path cannot be made.
  std::optional<Failure> ExtractToJournal(const ArchiveItem& item, InstallJournal& journal);
};

std::optional<Failure> ArchiveReader::State::ExtractToJournal(const ArchiveItem& item,
                                                              InstallJournal& journal) {
  std::string why;
  const auto parts = SafeRelativeComponents(item.stored_name, &why);
  if (!parts) return Failure{ItemFailure::kUnsafePath, why};
  if (parts->empty() && !item.is_folder) return Failure{ItemFailure::kUnsafePath, "no name"};
  std::vector<std::string_view> folders = *parts;
  if (!item.is_folder) folders.pop_back();
  try {
    journal.MakeFolders(folders);
  } catch (const LinkInTheWayError& e) {
    return Failure{ItemFailure::kUnsafePath, e.what()};
  } catch (const FileError& e) {
    throw ArchiveError(ArchiveError::Kind::kIoError, e.what());
  }
  if (item.is_folder) return std::nullopt;

  File* out = nullptr;
  try {
    out = &journal.BeginFile(folders, parts->back());
  } catch (const LinkInTheWayError& e) {
    return Failure{ItemFailure::kUnsafePath, e.what()};
  } catch (const FileError& e) {
    return Failure{ItemFailure::kCannotWrite, e.what()};
  }
  FileSink sink(*out);
  std::optional<Failure> failure = Extract(item, sink, true);
  if (!failure) {
    out->SetModificationTime(item.modification_time);
    // Only DOS and Windows hosts store these bits in the low byte.
    if (const int host = item.version_made_by >> 8; host == 0 || host == 10 || host == 14) {
      out->SetDosAttributes(static_cast<uint8_t>(item.external_attributes & 0x07));
    }
  }
  if (!journal.EndFile(!failure) && !failure) {
    failure = Failure{ItemFailure::kCannotWrite, out->LastError()};
  }
  return failure;
}

std::optional<Failure> ArchiveReader::State::Extract(const ArchiveItem& item, ItemSink& sink,
                                                     bool progress) {
  if ((item.version_needed & 0xFF) > 63) return Failure{ItemFailure::kUnsupportedVersion, {}};
  if ((item.flags & kFlagStrongEncryption) ||
      (item.method != kMethodStored && item.method != kMethodDeflated)) {
    return Failure{ItemFailure::kUnsupportedMethod, {}};
  }
  const Failure data_error{ItemFailure::kDataError, {}};
  unsigned char local[kLocalHeaderSize];
  const int64_t local_at = dir.base + item.local_header_offset;
  if (!file.ReadAt(local_at, local, sizeof local) || Get32(local) != kLocalHeaderSig) {
    return data_error;
  }
  int64_t at =
      local_at + static_cast<int64_t>(kLocalHeaderSize) + Get16(local + 26) + Get16(local + 28);
  if (at > dir.directory_start || item.packed_size > dir.directory_start - at) return data_error;
  int64_t left = item.packed_size;

  ZipCryptoKeys item_keys = keys;
  const bool encrypted = (item.flags & kFlagEncrypted) != 0;
  if (encrypted) {
    unsigned char header[kEncryptionHeaderSize];
    if (left < static_cast<int64_t>(sizeof header) || !file.ReadAt(at, header, sizeof header)) {
      return data_error;
    }
    item_keys.Decrypt(header, sizeof header);
    const auto check = static_cast<unsigned char>(
        (item.flags & kFlagDataDescriptor) ? item.dos_time >> 8 : item.crc32 >> 24);
    if (header[kEncryptionHeaderSize - 1] != check) {
      return Failure{ItemFailure::kWrongPassword, {}};
    }
    at += static_cast<int64_t>(sizeof header);
    left -= static_cast<int64_t>(sizeof header);
  }
  const bool deflated = item.method == kMethodDeflated;
  if (!deflated && left != item.unpacked_size) return data_error;
  if (deflated && (!inflate_ready || inflateReset(&zs) != Z_OK)) return data_error;
  if (in_buf.empty()) in_buf.resize(kInputBlock);
  if (deflated && out_buf.empty()) out_buf.resize(kOutputBlock);

  const int64_t size = item.unpacked_size;
  int64_t written = 0;
  uint32_t crc = 0;
  int reported = 0;
  std::optional<Failure> failure;
  // Takes `n` inflated bytes: checks, CRC, sink, progress. False to stop.
  auto emit = [&](const unsigned char* data, size_t n) {
    if (n == 0) return true;
    if (static_cast<int64_t>(n) > size - written) {
      failure = data_error;
      return false;
    }
    crc = Crc32(crc, data, n);
    if (!sink.Write(data, n)) {
      failure = Failure{ItemFailure::kCannotWrite, sink.Error()};
      return false;
    }
    written += static_cast<int64_t>(n);
    const int percent = WholePercent(written, size);
    if (progress && on_item && percent != reported) {
      reported = percent;
      bool abort = false;
      on_item(item, percent, abort);
      if (abort) {
        failure = Failure{ItemFailure::kAborted, {}};
        return false;
      }
    }
    return true;
  };

  // Blocks are read and decrypted by `prepare`. For a large encrypted item the
  // helper thread prepares the next block while this one is inflated and
  // written: decryption is one serial chain per byte and the slowest step.
  const bool pipelined = encrypted && left > static_cast<int64_t>(2 * kInputBlock);
  if (pipelined && in_buf2.empty()) in_buf2.resize(kInputBlock);
  auto prepare = [&](unsigned char* buf, size_t n, int64_t from) {
    if (!file.ReadAt(from, buf, n)) return false;
    if (encrypted) item_keys.Decrypt(buf, n);
    return true;
  };
  bool posted = false;
  bool next_ok = true;
  struct WaitGuard {  // no return leaves a job running on our buffers
    BlockWorker& worker;
    bool& posted;
    ~WaitGuard() {
      if (posted) worker.Wait();
    }
  } guard{worker, posted};
  unsigned char* cur = in_buf.data();
  unsigned char* next = pipelined ? in_buf2.data() : nullptr;
  size_t cur_n = 0;
  auto take = [&](size_t& n) {
    n = static_cast<size_t>(std::min<int64_t>(left, kInputBlock));
    const int64_t from = at;
    at += static_cast<int64_t>(n);
    left -= static_cast<int64_t>(n);
    return from;
  };
  if (left > 0 && !prepare(cur, cur_n, take(cur_n))) return data_error;

  // An empty deflated entry may carry no deflate data at all.
  bool ended = !deflated || (left == 0 && cur_n == 0 && size == 0);
  while (cur_n > 0 && !(deflated && ended)) {
    size_t next_n = 0;
    if (pipelined && left > 0) {
      const int64_t from = take(next_n);
      worker.Post(
          [&prepare, &next_ok, next, next_n, from] { next_ok = prepare(next, next_n, from); });
      posted = true;
    }
    if (!deflated) {
      if (!emit(cur, cur_n)) return failure;
    } else {
      zs.next_in = cur;
      zs.avail_in = static_cast<uInt>(cur_n);
      do {
        zs.next_out = out_buf.data();
        zs.avail_out = static_cast<uInt>(out_buf.size());
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) return data_error;  // Z_BUF_ERROR: no progress
        if (!emit(out_buf.data(), out_buf.size() - zs.avail_out)) return failure;
        if (rc == Z_STREAM_END) {
          ended = true;
          break;
        }
      } while (zs.avail_in > 0 || zs.avail_out == 0);
    }
    if (posted) {
      worker.Wait();
      posted = false;
      if (!next_ok) return data_error;
      std::swap(cur, next);
      cur_n = next_n;
    } else if (left > 0) {
      if (!prepare(cur, cur_n, take(cur_n))) return data_error;
    } else {
      cur_n = 0;
    }
  }
  if (!ended || written != size) return data_error;
  if (crc != item.crc32) return Failure{ItemFailure::kCrcMismatch, {}};
  return std::nullopt;
}

ArchiveReader::ArchiveReader() : state_(std::make_unique<State>()) {}
ArchiveReader::~ArchiveReader() = default;

void ArchiveReader::SetPassword(std::string password) {
  state_->keys = ZipCryptoKeys(password);
  state_->password = std::move(password);
}

void ArchiveReader::SetFileName(const std::string& path, int64_t start) {
  Close();
  if (!FileExists(path)) throw ArchiveError(ArchiveError::Kind::kFileNotFound, "File not found");
  File file;
  try {
    file = File::Open(path, File::Mode::kRead);
  } catch (const FileError& e) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream,
                       std::string("Invalid Stream: ") + e.what());
  }
  const int64_t size = file.Size();
  if (size <= 0 || start < 0 || start >= size) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream, "Invalid Stream");
  }
  state_->dir = ReadArchiveDirectory(file, size, start);
  state_->file = std::move(file);
  state_->failed.clear();
  state_->open = true;
}

void ArchiveReader::Close() {
  state_->open = false;
  state_->file.Close();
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

void ArchiveReader::SetOnArchiveProgress(ArchiveProgressHandler handler) {
  state_->on_archive = std::move(handler);
}

int ArchiveReader::ItemCount() const {
  return state_->open ? static_cast<int>(state_->dir.items.size()) : 0;
}

const ArchiveItem& ArchiveReader::ItemAt(int index) const {
  return state_->dir.items.at(static_cast<size_t>(index));
}

int ArchiveReader::IndexOfItem(std::string_view name) const {
  if (!state_->open) return -1;
  const auto& items = state_->dir.items;
  for (size_t i = 0; i < items.size(); ++i) {
    if (EqualsIgnoreAsciiCase(items[i].stored_name, name)) return static_cast<int>(i);
  }
  return -1;
}

void ArchiveReader::UnpackItemToStream(std::string_view name, std::string& stream) {
  const int index = IndexOfItem(name);
  if (index < 0) return;
  UnpackItemPrefix(index, SIZE_MAX, stream);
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
  struct CommitAtEnd {
    InstallJournal& journal;
    ~CommitAtEnd() { journal.Commit(); }
  } commit{*journal};
  UnpackMatching(include, exclude, *journal);
}

void ArchiveReader::UnpackMatching(std::string_view include, std::string_view exclude,
                                   InstallJournal& journal) {
  State& s = *state_;
  if (!s.open) throw ArchiveError(ArchiveError::Kind::kNoArchive, "No archive is open");
  const size_t count = s.dir.items.size();
  for (size_t i = 0; i < count; ++i) {
    const ArchiveItem& item = s.dir.items[i];
    if (MatchesMaskList(include, item.stored_name, item.is_folder) &&
        !MatchesMaskList(exclude, item.stored_name, item.is_folder)) {
      if (const auto f = s.ExtractToJournal(item, journal)) s.Record(item, *f);
    }
    bool abort = false;
    const int percent = i + 1 == count ? 100 : static_cast<int>((i + 1) * 100 / count);
    if (s.on_archive) s.on_archive(percent, abort);
    if (abort) throw ArchiveError(ArchiveError::Kind::kAborted, "Process aborted by user");
  }
  bool ignored = false;
  if (count > 0 && s.on_archive) s.on_archive(100, ignored);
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
