#include "package/zip_directory.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "package/zip_format.h"
#include "package/zip_names.h"
#include "system/file.h"

namespace zipsetup {

using namespace zip;

namespace {

constexpr size_t kDirectoryBlock = 512 * 1024;  // > the largest record (46 + 3 * 65535)

[[noreturn]] void BadFormat(const std::string& why) {
  throw ArchiveError(ArchiveError::Kind::kBadFormat,
                     "Invalid file - not a PKZip file (" + why + ")");
}

void ReadOrThrow(File& file, int64_t offset, void* buffer, size_t count) {
  if (!file.ReadAt(offset, buffer, count)) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream, "Invalid Stream: " + file.LastError());
  }
}

// Sequential reads of one byte range, in blocks; never past `end`.
class RangeReader {
 public:
  RangeReader(File& file, int64_t begin, int64_t end)
      : file_(file),
        next_(begin),
        end_(end),
        buffer_(static_cast<size_t>(std::min<int64_t>(end - begin, kDirectoryBlock))) {}

  int64_t Left() const { return end_ - next_ + static_cast<int64_t>(filled_ - pos_); }

  // A pointer to the next `n` bytes (n <= block size), or null when the range
  // holds fewer.
  const unsigned char* Take(size_t n) {
    if (filled_ - pos_ < n) {
      if (Left() < static_cast<int64_t>(n)) return nullptr;
      std::copy(buffer_.begin() + static_cast<ptrdiff_t>(pos_),
                buffer_.begin() + static_cast<ptrdiff_t>(filled_), buffer_.begin());
      filled_ -= pos_;
      pos_ = 0;
      const size_t want =
          static_cast<size_t>(std::min<int64_t>(end_ - next_, buffer_.size() - filled_));
      ReadOrThrow(file_, next_, buffer_.data() + filled_, want);
      next_ += static_cast<int64_t>(want);
      filled_ += want;
    }
    const unsigned char* p = buffer_.data() + pos_;
    pos_ += n;
    return p;
  }

 private:
  File& file_;
  int64_t next_;
  int64_t end_;
  std::vector<unsigned char> buffer_;
  size_t filled_ = 0;
  size_t pos_ = 0;
};

struct EndRecord {
  int64_t position = 0;  // file offset of the record that ends the directory
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;
  bool zip64 = false;
};

// Scans the file's tail backwards for the end record whose comment fits.
int64_t FindEndRecord(File& file, int64_t file_size, int64_t start, std::string& tail, size_t& at) {
  const int64_t span = std::min<int64_t>(file_size - start, kEndSize + kMaxCommentSize);
  tail.resize(static_cast<size_t>(span));
  const int64_t tail_start = file_size - span;
  ReadOrThrow(file, tail_start, tail.data(), tail.size());
  const auto* p = reinterpret_cast<const unsigned char*>(tail.data());
  bool seen = false;
  if (tail.size() >= kEndSize) {
    for (size_t i = tail.size() - kEndSize + 1; i-- > 0;) {
      if (Get32(p + i) != kEndSig) continue;
      seen = true;
      if (i + kEndSize + Get16(p + i + 20) <= tail.size()) {
        at = i;
        return tail_start + static_cast<int64_t>(i);
      }
    }
  }
  if (seen) BadFormat("truncated end record comment");
  unsigned char head[4] = {};
  if (file_size - start >= 4) ReadOrThrow(file, start, head, 4);
  if (Get32(head) == kLocalHeaderSig) BadFormat("no end of central directory record");
  throw ArchiveError(ArchiveError::Kind::kUnhandledType, "Unhandled Archive Type");
}

EndRecord ReadEndRecords(File& file, int64_t file_size, int64_t start) {
  std::string tail;
  size_t at = 0;
  EndRecord end;
  end.position = FindEndRecord(file, file_size, start, tail, at);
  const auto* e = reinterpret_cast<const unsigned char*>(tail.data()) + at;
  const uint16_t disk = Get16(e + 4), disk_with_directory = Get16(e + 6);
  const uint16_t entries_here = Get16(e + 8);
  end.entries = Get16(e + 10);
  end.directory_size = Get32(e + 12);
  end.directory_offset = Get32(e + 16);

  // A ZIP64 locator right in front of the end record leads to the ZIP64 end record.
  const int64_t locator_at = end.position - static_cast<int64_t>(kZip64LocatorSize);
  unsigned char locator[kZip64LocatorSize];
  if (locator_at >= start) {
    ReadOrThrow(file, locator_at, locator, sizeof locator);
    if (Get32(locator) == kZip64LocatorSig) {
      if (Get32(locator + 4) != 0 || Get32(locator + 16) > 1) BadFormat("spanned archive");
      const uint64_t stored = Get64(locator + 8);
      const int64_t expected = locator_at - static_cast<int64_t>(kZip64EndSize);
      unsigned char z[kZip64EndSize];
      int64_t z_at = -1;
      for (const int64_t candidate : {stored <= static_cast<uint64_t>(locator_at - start)
                                          ? start + static_cast<int64_t>(stored)
                                          : int64_t{-1},
                                      expected}) {
        if (candidate < start || candidate + static_cast<int64_t>(kZip64EndSize) > locator_at) {
          continue;
        }
        ReadOrThrow(file, candidate, z, sizeof z);
        if (Get32(z) == kZip64EndSig) {
          z_at = candidate;
          break;
        }
      }
      if (z_at < 0) BadFormat("ZIP64 end record missing");
      if (Get32(z + 16) != 0 || Get32(z + 20) != 0 || Get64(z + 24) != Get64(z + 32)) {
        BadFormat("spanned archive");
      }
      end.position = z_at;
      end.entries = Get64(z + 32);
      end.directory_size = Get64(z + 40);
      end.directory_offset = Get64(z + 48);
      end.zip64 = true;
      return end;
    }
  }
  if (disk != 0 || disk_with_directory != 0 || entries_here != end.entries) {
    BadFormat("spanned archive");
  }
  return end;
}

// Applies the ZIP64 extended information extra field: each 64-bit value is
// present only where the 32-bit field holds its all-ones marker.
void ApplyZip64Extra(std::string_view extra, ArchiveItem& item, uint64_t& unpacked,
                     uint64_t& packed, uint64_t& offset, uint32_t& disk) {
  const bool need =
      unpacked == 0xFFFFFFFFu || packed == 0xFFFFFFFFu || offset == 0xFFFFFFFFu || disk == 0xFFFFu;
  if (!need) return;
  const std::optional<std::string_view> field = FindExtraField(extra, kExtraZip64);
  if (!field) BadFormat("missing ZIP64 extra field of \"" + item.stored_name + "\"");
  const auto* f = reinterpret_cast<const unsigned char*>(field->data());
  size_t n = field->size();
  auto take64 = [&](uint64_t& v) {
    if (n < 8) BadFormat("short ZIP64 extra field of \"" + item.stored_name + "\"");
    v = Get64(f);
    f += 8;
    n -= 8;
  };
  if (unpacked == 0xFFFFFFFFu) take64(unpacked);
  if (packed == 0xFFFFFFFFu) take64(packed);
  if (offset == 0xFFFFFFFFu) take64(offset);
  if (disk == 0xFFFFu) {
    if (n < 4) BadFormat("short ZIP64 extra field of \"" + item.stored_name + "\"");
    disk = Get32(f);
  }
}

// The modification time of the extended timestamp extra (0x5455), else of
// the NTFS extra (0x000A, tag 1: FILETIMEs), when present.
bool ExtraModificationTime(std::string_view extra, int64_t& time) {
  if (const auto stamp = FindExtraField(extra, kExtraTimestamp);
      stamp && stamp->size() >= 5 && (stamp->front() & 1)) {
    time = static_cast<int32_t>(Get32(reinterpret_cast<const unsigned char*>(stamp->data()) + 1));
    return true;
  }
  const auto ntfs = FindExtraField(extra, kExtraNtfs);
  if (!ntfs || ntfs->size() < 32) return false;
  const auto* p = reinterpret_cast<const unsigned char*>(ntfs->data());
  if (Get16(p + 4) != 1 || Get16(p + 6) < 24) return false;  // tag 1: three FILETIMEs
  const uint64_t ticks = Get64(p + 8);                       // 100 ns since 1601
  time = static_cast<int64_t>(ticks / 10000000u) - 11644473600LL;
  return true;
}

}  // namespace

ArchiveDirectory ReadArchiveDirectory(File& file, int64_t file_size, int64_t start) {
  if (start < 0 || start >= file_size) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream, "Invalid Stream");
  }
  const EndRecord end = ReadEndRecords(file, file_size, start);
  const auto room = static_cast<uint64_t>(end.position - start);
  if (end.directory_size > room || end.directory_offset > room ||
      end.entries > end.directory_size / kCentralHeaderSize) {
    BadFormat("central directory out of bounds");
  }
  const auto size = static_cast<int64_t>(end.directory_size);
  const auto offset = static_cast<int64_t>(end.directory_offset);

  // Where the directory starts: at `start` + its stored offset, or, when
  // bytes were put in front of the archive, right before the end record.
  auto directory_at = [&](int64_t candidate) {
    if (candidate < start || candidate + size > end.position) return false;
    if (size == 0) return true;
    unsigned char sig[4];
    ReadOrThrow(file, candidate, sig, 4);
    return Get32(sig) == kCentralHeaderSig;
  };
  ArchiveDirectory dir;
  if (directory_at(start + offset)) {
    dir.base = start;
    dir.directory_start = start + offset;
  } else if (end.position - size >= offset && directory_at(end.position - size)) {
    dir.directory_start = end.position - size;
    dir.base = dir.directory_start - offset;
  } else {
    BadFormat("central directory not found");
  }

  RangeReader in(file, dir.directory_start, dir.directory_start + size);
  while (in.Left() > 0) {
    const unsigned char* h = in.Take(kCentralHeaderSize);
    if (!h || Get32(h) != kCentralHeaderSig) BadFormat("damaged central directory");
    ArchiveItem item;
    item.version_made_by = Get16(h + 4);
    item.version_needed = Get16(h + 6);
    item.flags = Get16(h + 8);
    item.method = Get16(h + 10);
    item.dos_time = Get16(h + 12);
    item.dos_date = Get16(h + 14);
    item.crc32 = Get32(h + 16);
    uint64_t packed = Get32(h + 20);
    uint64_t unpacked = Get32(h + 24);
    const uint16_t name_size = Get16(h + 28), extra_size = Get16(h + 30),
                   comment_size = Get16(h + 32);
    uint32_t disk = Get16(h + 34);
    item.external_attributes = Get32(h + 38);
    uint64_t local = Get32(h + 42);
    const unsigned char* rest = in.Take(size_t{name_size} + extra_size + comment_size);
    if (!rest) BadFormat("damaged central directory");
    const std::string_view raw_name(reinterpret_cast<const char*>(rest), name_size);
    const std::string_view extra(reinterpret_cast<const char*>(rest) + name_size, extra_size);
    item.stored_name = zip::DecodeStoredName(raw_name, item.flags, extra);
    ApplyZip64Extra(extra, item, unpacked, packed, local, disk);
    if (disk != 0) BadFormat("spanned archive");
    // Local header and data lie between the base and the directory.
    const int64_t room = dir.directory_start - dir.base;
    if (local > static_cast<uint64_t>(room) ||
        static_cast<uint64_t>(room) - local < kLocalHeaderSize ||
        packed > static_cast<uint64_t>(room) - local - kLocalHeaderSize ||
        unpacked > static_cast<uint64_t>(INT64_MAX)) {
      BadFormat("entry \"" + item.stored_name + "\" out of bounds");
    }
    item.packed_size = static_cast<int64_t>(packed);
    item.unpacked_size = static_cast<int64_t>(unpacked);
    item.local_header_offset = static_cast<int64_t>(local);
    if (!ExtraModificationTime(extra, item.modification_time)) {
      item.modification_time = zip::DosToUnixTime(item.dos_date, item.dos_time);
    }
    const char last = item.stored_name.empty() ? '\0' : item.stored_name.back();
    item.is_folder = (item.external_attributes & 0x10) != 0 || last == '/' || last == '\\';
    dir.items.push_back(std::move(item));
  }
  const uint64_t parsed = dir.items.size();
  if (parsed != end.entries && (end.zip64 || (parsed & 0xFFFF) != end.entries)) {
    BadFormat("entry count does not match the central directory");
  }
  return dir;
}

}  // namespace zipsetup
