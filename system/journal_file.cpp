#include "system/journal_file.h"

#include <optional>

#include "system/crc32_table.h"

namespace zipsetup {

namespace {

constexpr char kFieldSeparator = '\t';
constexpr char kComponentSeparator = '/';
// Far more than the records of any package: a larger file is no journal of ours.
constexpr int64_t kJournalSizeLimit = 256 << 20;
// The hidden bit of the file's DOS attributes.
constexpr uint8_t kHiddenAttribute = 2;

// Written by hand: snprintf would bring the C library's whole printf, with
// its floating-point formatting, into the shipped programs.
void AppendHex(std::string& out, uint32_t value, int digits) {
  constexpr char kDigits[] = "0123456789ABCDEF";
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xf];
}

// A record is one short line: the bytewise CRC keeps zlib's larger tables out
// of the uninstaller, which needs no other CRC.
uint32_t Checksum(std::string_view text) { return Crc32OfText(text); }

// Names from the disk may hold anything but the separators of a path:
// the journal's own separators and control characters are written as %XX.
void AppendEscaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || c == '%' || c == kComponentSeparator || u == 0x7f) {
      out += '%';
      AppendHex(out, u, 2);
    } else {
      out += c;
    }
  }
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexDigit(text[i + 1]);
    const int low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

// One name below the destination: whatever the disk holds, but never a way
// out of the folder it is in.
bool IsOneComponent(std::string_view name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

std::optional<uint64_t> Number(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return value;
}

bool IsKind(char c) {
  switch (static_cast<JournalRecord::Kind>(c)) {
    case JournalRecord::Kind::kCreatedFolder:
    case JournalRecord::Kind::kCreatedFile:
    case JournalRecord::Kind::kMadeFile:
    case JournalRecord::Kind::kKeptAside:
    case JournalRecord::Kind::kCommitted:
    case JournalRecord::Kind::kBegun:
      return true;
  }
  return false;
}

// The record of one checked line's text; nothing when a field is malformed.
std::optional<JournalRecord> DecodeText(std::string_view text) {
  const std::vector<std::string_view> fields = Split(text, kFieldSeparator);
  if (fields.size() != 6 || fields[0].size() != 1 || !IsKind(fields[0][0])) return std::nullopt;
  JournalRecord record;
  record.kind = static_cast<JournalRecord::Kind>(fields[0][0]);
  if (!fields[1].empty()) {
    for (const std::string_view part : Split(fields[1], kComponentSeparator)) {
      std::optional<std::string> component = Unescaped(part);
      if (!component || !IsOneComponent(*component)) return std::nullopt;
      record.folder.push_back(std::move(*component));
    }
  }
  std::optional<std::string> name = Unescaped(fields[2]);
  std::optional<std::string> kept = Unescaped(fields[3]);
  const std::optional<uint64_t> volume = Number(fields[4]);
  const std::optional<uint64_t> index = Number(fields[5]);
  if (!name || !kept || !volume || !index) return std::nullopt;
  const bool committed =
      record.kind == JournalRecord::Kind::kCommitted || record.kind == JournalRecord::Kind::kBegun;
  if (committed != name->empty()) return std::nullopt;
  if (!committed && !IsOneComponent(*name)) return std::nullopt;
  if ((record.kind == JournalRecord::Kind::kKeptAside) != !kept->empty()) return std::nullopt;
  if (!kept->empty() && !IsOneComponent(*kept)) return std::nullopt;
  record.name = std::move(*name);
  record.kept_name = std::move(*kept);
  record.identity = {*volume, *index, 0};
  return record;
}

}  // namespace

std::string EncodeJournalRecord(const JournalRecord& record) {
  std::string text(1, static_cast<char>(record.kind));
  text += kFieldSeparator;
  for (size_t i = 0; i < record.folder.size(); ++i) {
    if (i > 0) text += kComponentSeparator;
    AppendEscaped(text, record.folder[i]);
  }
  text += kFieldSeparator;
  AppendEscaped(text, record.name);
  text += kFieldSeparator;
  AppendEscaped(text, record.kept_name);
  text += kFieldSeparator + std::to_string(record.identity.volume) + kFieldSeparator +
          std::to_string(record.identity.index);
  std::string line;
  AppendHex(line, Checksum(text), 8);
  line += ' ';
  return line + text + "\n";
}

std::vector<JournalRecord> DecodeJournal(std::string_view bytes) {
  std::vector<JournalRecord> records;
  size_t start = 0;
  while (start < bytes.size()) {
    const size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) break;  // torn: the step it records was never taken
    const std::string_view line = bytes.substr(start, end - start);
    start = end + 1;
    if (line.size() < 9 || line[8] != ' ') break;
    const std::optional<uint64_t> crc = [&]() -> std::optional<uint64_t> {
      uint64_t value = 0;
      for (const char c : line.substr(0, 8)) {
        const int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<uint64_t>(digit);
      }
      return value;
    }();
    const std::string_view text = line.substr(9);
    if (!crc || *crc != Checksum(text)) break;
    std::optional<JournalRecord> record = DecodeText(text);
    if (!record) break;
    records.push_back(std::move(*record));
  }
  return records;
}

JournalFile JournalFile::Create(const Folder& base) {
  JournalFile journal;
  journal.file_ = base.CreateNewFile(kJournalFileName);
  journal.identity_ = journal.file_.Identity();
  // Out of the user's sight in Explorer; a system without the bit does without.
  static_cast<void>(journal.file_.SetDosAttributes(kHiddenAttribute));
  return journal;
}

JournalFile JournalFile::Replace(const Folder& base, const std::vector<JournalRecord>& carried) {
  // Only ever a half-made replacement of an earlier attempt: ours to take away.
  const std::string next = std::string(kJournalFileName) + ".new";
  if (base.KindOf(next) == EntryKind::kFile) static_cast<void>(base.RemoveFile(next));
  JournalFile journal;
  journal.file_ = base.CreateNewFile(next);
  journal.identity_ = journal.file_.Identity();
  static_cast<void>(journal.file_.SetDosAttributes(kHiddenAttribute));
  try {
    for (const JournalRecord& record : carried) journal.Append(record);
  } catch (const FileError&) {
    static_cast<void>(journal.file_.Close());
    static_cast<void>(base.RemoveFile(next));
    throw;
  }
  if (!base.Rename(next, kJournalFileName, zipsetup::Replace::kYes)) {
    static_cast<void>(journal.file_.Close());
    static_cast<void>(base.RemoveFile(next));
    throw FileError("cannot replace \"" + base.PathOf(kJournalFileName) + "\"");
  }
  return journal;
}

void JournalFile::Append(const JournalRecord& record) {
  const std::string line = EncodeJournalRecord(record);
  file_.Write(line.data(), line.size()).ThrowIfFailed();
  file_.Flush().ThrowIfFailed();
}

bool JournalFile::Remove(const Folder& base) {
  const FileIdentity identity = file_.IsOpen() ? identity_ : FileIdentity{};
  static_cast<void>(file_.Close());
  const FileIdentity stampless{identity.volume, identity.index, 0};
  const Removal removal =
      base.RemoveFile(kJournalFileName, identity == FileIdentity{} ? nullptr : &stampless);
  return removal == Removal::kRemoved || removal == Removal::kMissing;
}

std::string ReadJournalFile(const Folder& base) {
  if (base.KindOf(kJournalFileName) != EntryKind::kFile) return {};
  File file = File::Open(base.PathOf(kJournalFileName), File::Mode::kRead);
  const int64_t size = file.Size().ValueOrThrow();
  if (size > kJournalSizeLimit) throw FileError(file.path() + " is too large for a journal");
  std::string bytes(static_cast<size_t>(size), '\0');
  if (size > 0) file.ReadAt(0, bytes.data(), bytes.size()).ThrowIfFailed();
  return bytes;
}

}  // namespace zipsetup
