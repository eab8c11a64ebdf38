#include "package/archive_reader.h"

#include <optional>
#include <utility>

#include "package/item_decoder.h"
#include "package/masks.h"
#include "package/zip_crypto.h"
#include "package/zip_directory.h"
#include "system/file.h"
#include "system/install_journal.h"
#include "system/path.h"
#include "system/scope_exit.h"
#include "system/text.h"

namespace zipsetup {

namespace {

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

}  // namespace

struct ArchiveReader::State {
  ZipCryptoKeys keys;  // derived from the password once, copied per item
  std::string base_directory;
  ItemProgressHandler on_item;
  ArchiveProgressHandler on_archive;

  File file;
  bool open = false;
  ArchiveDirectory dir;
  std::vector<FailedItem> failed;

  ItemDecoder decoder;

  void Record(const ArchiveItem& item, const ItemProblem& f) {
    failed.push_back({item.stored_name, f.reason, f.detail});
  }

  // Decrypts, inflates and checks one item into `sink`, firing the item
  // progress handler when `progress` is set. Nothing on success.
  std::optional<ItemProblem> Extract(const ArchiveItem& item, ItemSink& sink, bool progress);
  // Writes one item below the journal's base. Nothing on success. Throws
  // ArchiveError kIoError when a folder on its path cannot be made.
  std::optional<ItemProblem> ExtractToJournal(const ArchiveItem& item, InstallJournal& journal);
};

std::optional<ItemProblem> ArchiveReader::State::ExtractToJournal(const ArchiveItem& item,
                                                                  InstallJournal& journal) {
  std::string why;
  const auto parts = SafeRelativeComponents(item.stored_name, &why);
  if (!parts) return ItemProblem{ItemFailure::kUnsafePath, why};
  if (parts->empty() && !item.is_folder) return ItemProblem{ItemFailure::kUnsafePath, "no name"};
  std::vector<std::string_view> folders = *parts;
  if (!item.is_folder) folders.pop_back();
  try {
    journal.MakeFolders(folders);
  } catch (const LinkInTheWayError& e) {
    return ItemProblem{ItemFailure::kUnsafePath, e.what()};
  } catch (const FileError& e) {
    throw ArchiveError(ArchiveError::Kind::kIoError, e.what());
  }
  if (item.is_folder) return std::nullopt;

  File* out = nullptr;
  try {
    out = &journal.BeginFile(folders, parts->back());
  } catch (const LinkInTheWayError& e) {
    return ItemProblem{ItemFailure::kUnsafePath, e.what()};
  } catch (const FileError& e) {
    return ItemProblem{ItemFailure::kCannotWrite, e.what()};
  }
  FileSink sink(*out);
  std::optional<ItemProblem> failure = Extract(item, sink, true);
  if (!failure) {
    out->SetModificationTime(item.modification_time);
    // Only DOS and Windows hosts store these bits in the low byte.
    if (const int host = item.version_made_by >> 8; host == 0 || host == 10 || host == 14) {
      out->SetDosAttributes(static_cast<uint8_t>(item.external_attributes & 0x07));
    }
  }
  if (!journal.EndFile(!failure) && !failure) {
    failure = ItemProblem{ItemFailure::kCannotWrite, out->LastError()};
  }
  return failure;
}

std::optional<ItemProblem> ArchiveReader::State::Extract(const ArchiveItem& item, ItemSink& sink,
                                                         bool progress) {
  ItemProgress report;
  if (progress && on_item) {
    report = [this, &item](int percent, bool& abort) { on_item(item, percent, abort); };
  }
  return decoder.Decode(file, dir, item, keys, sink, report);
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
  int64_t size = file.Size();
  // Everything below reads up to `size`: an archive that ends early ends there.
  if (end >= 0 && end < size) size = end;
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
  const ScopeExit commit([&journal] { journal->Commit(); });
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
