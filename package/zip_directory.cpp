#include "package/zip_directory.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "package/byte_cursor.h"
#include "package/zip_crypto.h"
#include "package/zip_extra.h"
#include "package/zip_names.h"
#include "package/zip_records.h"
#include "system/file.h"

namespace zipsetup {

using namespace zip;

namespace {

constexpr size_t kDirectoryBlock = 512 * 1024;  // > the largest record (46 + 3 * 65535)
constexpr uint32_t kFolderAttribute = 0x10;     // FILE_ATTRIBUTE_DIRECTORY

[[noreturn]] void BadFormat(const std::string& why) {
  throw ArchiveError(ArchiveError::Kind::kBadFormat,
                     "Invalid file - not a PKZip file (" + why + ")");
}

void ReadOrThrow(File& file, int64_t offset, void* buffer, size_t count) {
  if (const FileStatus read = file.ReadAt(offset, buffer, count); !read) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream,
                       "Invalid Stream: " + read.failure().text);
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

  // The next `count` bytes (count <= block size), or an empty span when the
  // range holds fewer.
  std::span<const unsigned char> Take(size_t count) {
    if (filled_ - pos_ < count) {
      if (Left() < static_cast<int64_t>(count)) return {};
      Refill();
    }
    const std::span<const unsigned char> taken(buffer_.data() + pos_, count);
    pos_ += count;
    return taken;
  }

 private:
  // Moves what is left to the front and fills the block behind it.
  void Refill() {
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

  File& file_;
  int64_t next_;
  int64_t end_;
  std::vector<unsigned char> buffer_;
  size_t filled_ = 0;
  size_t pos_ = 0;
};

// Where the central directory is, as the end records say.
struct DirectoryEnd {
  int64_t position = 0;  // file offset of the record that ends the directory
  uint64_t entries = 0;
  uint64_t directory_size = 0;
  uint64_t directory_offset = 0;
  bool zip64 = false;
};

// A record and the file offset it was read at.
template <typename Record>
struct Located {
  int64_t position = 0;
  Record record;
};

// Without an end record: a file that starts like an archive is a damaged
// one; anything else is no archive at all.
[[noreturn]] void NoEndRecord(File& file, int64_t file_size, int64_t start) {
  unsigned char head[4] = {};
  if (file_size - start >= 4) ReadOrThrow(file, start, head, sizeof head);
  if (ByteReader(head).U32() == kLocalHeaderSig) BadFormat("no end of central directory record");
  throw ArchiveError(ArchiveError::Kind::kUnhandledType, "Unhandled Archive Type");
}

// Scans the file's tail backwards for the end record whose comment fits.
Located<EndRecord> FindEndRecord(File& file, int64_t file_size, int64_t start) {
  const int64_t span = std::min<int64_t>(file_size - start, kEndRecordSize + kMaxCommentSize);
  std::vector<unsigned char> tail(static_cast<size_t>(span));
  const int64_t tail_start = file_size - span;
  ReadOrThrow(file, tail_start, tail.data(), tail.size());
  bool seen = false;
  if (tail.size() >= kEndRecordSize) {
    for (size_t at = tail.size() - kEndRecordSize + 1; at-- > 0;) {
      const std::optional<EndRecord> record = ReadEndRecord(std::span(tail).subspan(at));
      if (!record) continue;
      seen = true;
      if (at + kEndRecordSize + record->comment_size <= tail.size()) {
        return {tail_start + static_cast<int64_t>(at), *record};
      }
    }
  }
  if (seen) BadFormat("truncated end record comment");
  NoEndRecord(file, file_size, start);
}

// The ZIP64 end record that a locator right in front of the end record at
// `end_position` leads to; nothing when no locator is there. The locator's
// offset counts from `start`; where no record lies there (bytes were put in
// front of the archive), the one right in front of the locator is taken.
std::optional<Located<Zip64EndRecord>> FindZip64EndRecord(File& file, int64_t start,
                                                          int64_t end_position) {
  const int64_t locator_at = end_position - static_cast<int64_t>(kZip64LocatorSize);
  if (locator_at < start) return std::nullopt;
  unsigned char locator_bytes[kZip64LocatorSize];
  ReadOrThrow(file, locator_at, locator_bytes, sizeof locator_bytes);
  const std::optional<Zip64Locator> locator = ReadZip64Locator(locator_bytes);
  if (!locator) return std::nullopt;
  if (locator->end_record_disk != 0 || locator->disk_count > 1) BadFormat("spanned archive");
  const uint64_t stored = locator->end_record_offset;
  const int64_t in_front = locator_at - static_cast<int64_t>(kZip64EndRecordSize);
  for (const int64_t candidate :
       {stored <= static_cast<uint64_t>(locator_at - start) ? start + static_cast<int64_t>(stored)
                                                            : int64_t{-1},
        in_front}) {
    if (candidate < start || candidate + static_cast<int64_t>(kZip64EndRecordSize) > locator_at) {
      continue;
    }
    unsigned char record_bytes[kZip64EndRecordSize];
    ReadOrThrow(file, candidate, record_bytes, sizeof record_bytes);
    if (const std::optional<Zip64EndRecord> record = ReadZip64EndRecord(record_bytes)) {
      return Located<Zip64EndRecord>{candidate, *record};
    }
  }
  BadFormat("ZIP64 end record missing");
}

// The end record, and the ZIP64 end record where one stands in for it. An
// archive on more than one disk is refused.
DirectoryEnd ReadDirectoryEnd(File& file, int64_t file_size, int64_t start) {
  const Located<EndRecord> end = FindEndRecord(file, file_size, start);
  if (const auto zip64_end = FindZip64EndRecord(file, start, end.position)) {
    const Zip64EndRecord& record = zip64_end->record;
    if (record.disk != 0 || record.directory_disk != 0 ||
        record.entries_on_disk != record.entries) {
      BadFormat("spanned archive");
    }
    return {.position = zip64_end->position,
            .entries = record.entries,
            .directory_size = record.directory_size,
            .directory_offset = record.directory_offset,
            .zip64 = true};
  }
  const EndRecord& record = end.record;
  if (record.disk != 0 || record.directory_disk != 0 || record.entries_on_disk != record.entries) {
    BadFormat("spanned archive");
  }
  return {.position = end.position,
          .entries = record.entries,
          .directory_size = record.directory_size,
          .directory_offset = record.directory_offset,
          .zip64 = false};
}

// Where the directory starts: at `start` + its stored offset, or, when bytes
// were put in front of the archive, right before the end record; the base
// that stored offsets count from follows. Fills base and directory_start.
void LocateDirectory(File& file, int64_t start, const DirectoryEnd& end, ArchiveDirectory& dir) {
  const auto size = static_cast<int64_t>(end.directory_size);
  const auto offset = static_cast<int64_t>(end.directory_offset);
  auto directory_at = [&](int64_t candidate) {
    if (candidate < start || candidate + size > end.position) return false;
    if (size == 0) return true;
    unsigned char signature[4];
    ReadOrThrow(file, candidate, signature, sizeof signature);
    return ByteReader(signature).U32() == kCentralHeaderSig;
  };
  if (directory_at(start + offset)) {
    dir.base = start;
    dir.directory_start = start + offset;
  } else if (end.position - size >= offset && directory_at(end.position - size)) {
    dir.directory_start = end.position - size;
    dir.base = dir.directory_start - offset;
  } else {
    BadFormat("central directory not found");
  }
}

// An entry's sizes, offset and disk: the central header's, or the ZIP64
// extra field's where the header's field holds the all-ones marker.
struct EntryExtent {
  uint64_t unpacked_size = 0;
  uint64_t packed_size = 0;
  uint64_t local_header_offset = 0;
  uint32_t disk_start = 0;
};

EntryExtent ReadExtent(const CentralHeader& header, std::string_view extra,
                       const std::string& name) {
  EntryExtent extent{header.unpacked_size, header.packed_size, header.local_header_offset,
                     header.disk_start};
  const bool unpacked_in_extra = header.unpacked_size == kZip64Marker32;
  const bool packed_in_extra = header.packed_size == kZip64Marker32;
  const bool offset_in_extra = header.local_header_offset == kZip64Marker32;
  const bool disk_in_extra = header.disk_start == kZip64Marker16;
  if (!unpacked_in_extra && !packed_in_extra && !offset_in_extra && !disk_in_extra) return extent;
  const std::optional<std::string_view> field = FindExtraField(extra, kExtraZip64);
  if (!field) BadFormat("missing ZIP64 extra field of \"" + name + "\"");
  // The field holds only the values whose header field is marked, in this order.
  ByteReader in(*field);
  auto need = [&](size_t size) {
    if (in.Left() < size) BadFormat("short ZIP64 extra field of \"" + name + "\"");
  };
  auto take_64 = [&] {
    need(8);
    return in.U64();
  };
  if (unpacked_in_extra) extent.unpacked_size = take_64();
  if (packed_in_extra) extent.packed_size = take_64();
  if (offset_in_extra) extent.local_header_offset = take_64();
  if (disk_in_extra) {
    need(4);
    extent.disk_start = in.U32();
  }
  return extent;
}

// The local header and the data behind it must lie between the base and the
// directory, and the unpacked size must fit the signed sizes extraction counts in.
void CheckExtent(const EntryExtent& extent, const ArchiveDirectory& dir, const std::string& name) {
  if (extent.disk_start != 0) BadFormat("spanned archive");
  const auto room = static_cast<uint64_t>(dir.directory_start - dir.base);
  const uint64_t local = extent.local_header_offset;
  if (local > room || room - local < kLocalHeaderSize ||
      extent.packed_size > room - local - kLocalHeaderSize ||
      extent.unpacked_size > static_cast<uint64_t>(INT64_MAX)) {
    BadFormat("entry \"" + name + "\" out of bounds");
  }
}

// The next entry of the central directory: its header, name and extra field
// (the comment is skipped), checked against the archive.
ArchiveItem ReadItem(RangeReader& in, const ArchiveDirectory& dir) {
  const std::optional<CentralHeader> header = ReadCentralHeader(in.Take(kCentralHeaderSize));
  if (!header) BadFormat("damaged central directory");
  const size_t rest_size = size_t{header->name_size} + header->extra_size + header->comment_size;
  ByteReader rest(in.Take(rest_size));
  if (rest.Left() != rest_size) BadFormat("damaged central directory");
  const std::string_view raw_name = rest.Bytes(header->name_size);
  const std::string_view extra = rest.Bytes(header->extra_size);

  ArchiveItem item;
  item.version_made_by = header->version_made_by;
  item.version_needed = header->version_needed;
  item.flags = header->flags;
  item.method = header->method;
  item.dos_time = header->dos_time;
  item.dos_date = header->dos_date;
  item.crc32 = header->crc32;
  item.external_attributes = header->external_attributes;
  item.stored_name = DecodeStoredName(raw_name, item.flags, extra);
  item.raw_name_size = header->name_size;
  item.raw_name_crc = Crc32(0, raw_name.data(), raw_name.size());
  const EntryExtent extent = ReadExtent(*header, extra, item.stored_name);
  CheckExtent(extent, dir, item.stored_name);
  item.packed_size = static_cast<int64_t>(extent.packed_size);
  item.unpacked_size = static_cast<int64_t>(extent.unpacked_size);
  item.local_header_offset = static_cast<int64_t>(extent.local_header_offset);
  item.modification_time =
      ExtraModificationTime(extra).value_or(DosToUnixTime(item.dos_date, item.dos_time));
  const char last = item.stored_name.empty() ? '\0' : item.stored_name.back();
  item.is_folder =
      (item.external_attributes & kFolderAttribute) != 0 || last == '/' || last == '\\';
  return item;
}

}  // namespace

ArchiveDirectory ReadArchiveDirectory(File& file, int64_t file_size, int64_t start) {
  if (start < 0 || start >= file_size) {
    throw ArchiveError(ArchiveError::Kind::kInvalidStream, "Invalid Stream");
  }
  const DirectoryEnd end = ReadDirectoryEnd(file, file_size, start);
  const auto room = static_cast<uint64_t>(end.position - start);
  // Every entry takes at least a header, so a count that the directory
  // cannot hold is refused before any entry is read.
  if (end.directory_size > room || end.directory_offset > room ||
      end.entries > end.directory_size / kCentralHeaderSize) {
    BadFormat("central directory out of bounds");
  }
  ArchiveDirectory dir;
  LocateDirectory(file, start, end, dir);
  RangeReader in(file, dir.directory_start,
                 dir.directory_start + static_cast<int64_t>(end.directory_size));
  while (in.Left() > 0) dir.items.push_back(ReadItem(in, dir));
  // The 16-bit count of the end record may have wrapped around.
  const uint64_t parsed = dir.items.size();
  if (parsed != end.entries && (end.zip64 || (parsed & 0xFFFF) != end.entries)) {
    BadFormat("entry count does not match the central directory");
  }
  return dir;
}

}  // namespace zipsetup
