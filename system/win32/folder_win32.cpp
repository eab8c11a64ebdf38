// Folders through handles. Each folder is opened with
// FILE_FLAG_OPEN_REPARSE_POINT (so a link is opened as itself and recognised)
// and held without delete sharing, which keeps it from being renamed or
// swapped for a link while we work below it. Removal marks the very object
// we opened for deletion (FileDispositionInfo), never a name looked up again.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <winioctl.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "system/folder.h"
#include "system/win32/long_path.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup {

namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr intptr_t kNoHandle = -1;  // INVALID_HANDLE_VALUE as an integer

// Read and write sharing only: while we hold it, nobody renames or deletes it.
constexpr DWORD kPinShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr DWORD kAllShare = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD kFolderAccess = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

struct EntryInfo {
  DWORD attributes = 0;  // as the handle reports them
  FileIdentity identity;
  bool name_is_link = false;  // the folder's listing calls the name a link
  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || name_is_link; }
  bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(); }
  // Whether the handle holds the entry itself. Some systems (Wine with a
  // POSIX link, for one) open what a link points to even when asked for the
  // link: renaming or deleting through such a handle would hit the target.
  bool HoldsTheEntry() const {
    return !name_is_link || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  }
};

bool QueryInfo(HANDLE h, EntryInfo& info) {
  BY_HANDLE_FILE_INFORMATION i{};
  if (!::GetFileInformationByHandle(h, &i)) return false;
  info.attributes = i.dwFileAttributes;
  info.identity = {i.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow};
  return true;
}

// What the entry at `path`, opened as `h`, is, by the handle and by the name.
bool QueryEntry(HANDLE h, const std::wstring& path, EntryInfo& info) {
  if (!QueryInfo(h, info)) return false;
  const DWORD by_name = ::GetFileAttributesW(path.c_str());
  info.name_is_link =
      by_name != INVALID_FILE_ATTRIBUTES && (by_name & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  return true;
}

// The entry at `path` itself: a link is opened as the link.
win32::UniqueFileHandle OpenEntry(const std::wstring& path, DWORD access, DWORD share) {
  return win32::UniqueFileHandle(
      ::CreateFileW(path.c_str(), access, share, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

// Deletes what `h` holds once it is closed; a read-only file loses that
// attribute first, since Windows refuses to delete it otherwise.
bool MarkForDeletion(HANDLE h, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};  // zero times: unchanged
    basic.FileAttributes = attributes & ~FILE_ATTRIBUTE_READONLY;
    if (basic.FileAttributes == 0) basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    ::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic);
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  return ::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition) !=
         FALSE;
}

// The path of the folder `h` holds, links on the way resolved, or `fallback`.
std::wstring FinalPath(HANDLE h, const std::wstring& fallback) {
  const DWORD n = ::GetFinalPathNameByHandleW(h, nullptr, 0, FILE_NAME_NORMALIZED);
  if (n == 0) return fallback;
  std::wstring path(n, L'\0');
  const DWORD got = ::GetFinalPathNameByHandleW(h, path.data(), n, FILE_NAME_NORMALIZED);
  if (got == 0 || got >= n) return fallback;
  path.resize(got);
  return path;
}

// Marks the entry held by `h` for deletion. The handle was opened with
// DELETE access, so a refusal now comes from the object's state: a program
// runs from the file (the system answers "access denied" then) or a folder is
// not empty.
Removal MarkOrSayWhy(HANDLE h, DWORD attributes) {
  if (MarkForDeletion(h, attributes)) return Removal::kRemoved;
  const DWORD code = ::GetLastError();
  return code == ERROR_ACCESS_DENIED ? Removal::kInUse
                                     : RemovalOfSystemError(static_cast<int>(code));
}

// What a reparse point stores: the tag, then for a symbolic link or a
// junction the offsets of its names in the path buffer.
struct ReparseHeader {
  DWORD tag;
  WORD data_length;
  WORD reserved;
  WORD substitute_offset;
  WORD substitute_length;
  WORD print_offset;
  WORD print_length;
};

// "\\?\C:\..." as the system's own path, "\??\C:\...".
std::wstring NtPath(const std::wstring& native) {
  if (!native.starts_with(L"\\\\?\\")) return native;
  return L"\\??\\" + native.substr(4);
}

}  // namespace

Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)),
      path_(std::move(other.path_)),
      native_(std::move(other.native_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
    native_ = std::move(other.native_);
  }
  return *this;
}

Folder::~Folder() { Close(); }

void Folder::Close() {
  if (handle_ != kNoHandle) ::CloseHandle(H(handle_));
  handle_ = kNoHandle;
}

bool Folder::IsOpen() const { return handle_ != kNoHandle; }

Folder Folder::Open(const std::string& path) {
  const std::wstring native = win32::LongPath(path);
  win32::UniqueFileHandle h(::CreateFileW(native.c_str(), kFolderAccess, kPinShare, nullptr,
                                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!h) {
    const DWORD code = ::GetLastError();
    throw FileError(SystemFileFailure("cannot open the folder", path, static_cast<int>(code)));
  }
  EntryInfo info;
  if (!QueryInfo(h.get(), info) || !(info.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError(SystemFileFailure("cannot open the folder", path, ERROR_DIRECTORY));
  }
  Folder folder;
  // Names below are opened inside the very folder we hold, even if a link on
  // the way to it changes later.
  folder.native_ = FinalPath(h.get(), native);
  folder.handle_ = reinterpret_cast<intptr_t>(h.release());
  folder.path_ = path;
  return folder;
}

std::string Folder::PathOf(std::string_view name) const {
  std::string joined = path_;
  if (joined.empty() || (joined.back() != '\\' && joined.back() != '/')) joined += '\\';
  joined += name;
  return joined;
}

FileIdentity Folder::Identity() const {
  EntryInfo info;
  return QueryInfo(H(handle_), info) ? info.identity : FileIdentity{};
}

EntryKind Folder::KindOf(std::string_view name) const {
  const std::wstring path = native_ + L"\\" + win32::Widen(name);
  const DWORD a = ::GetFileAttributesW(path.c_str());
  if (a == INVALID_FILE_ATTRIBUTES) {
    const DWORD code = ::GetLastError();
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? EntryKind::kMissing
                                                                        : EntryKind::kOther;
  }
  if (a & FILE_ATTRIBUTE_REPARSE_POINT) return EntryKind::kLink;
  if (a & FILE_ATTRIBUTE_DIRECTORY) return EntryKind::kFolder;
  if (a & FILE_ATTRIBUTE_DEVICE) return EntryKind::kOther;
  return EntryKind::kFile;
}

std::vector<std::string> Folder::List() const {
  // Read through our own handle: no second open of the folder by name.
  std::vector<std::string> names;
  std::vector<unsigned char> buffer(64 * 1024);
  for (FILE_INFO_BY_HANDLE_CLASS kind = FileFullDirectoryRestartInfo;;
       kind = FileFullDirectoryInfo) {
    if (!::GetFileInformationByHandleEx(H(handle_), kind, buffer.data(),
                                        static_cast<DWORD>(buffer.size()))) {
      const DWORD code = ::GetLastError();
      if (code == ERROR_NO_MORE_FILES) return names;
      throw FileError(SystemFileFailure("cannot list the folder", path_, static_cast<int>(code)));
    }
    for (size_t at = 0;;) {
      const auto* entry = reinterpret_cast<const FILE_FULL_DIR_INFO*>(buffer.data() + at);
      const std::wstring_view name(entry->FileName, entry->FileNameLength / sizeof(wchar_t));
      if (name != L"." && name != L"..") names.push_back(win32::Narrow(name));
      if (entry->NextEntryOffset == 0) break;
      at += entry->NextEntryOffset;
    }
  }
}

Folder Folder::OpenFolder(std::string_view name) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  win32::UniqueFileHandle h = OpenEntry(native, kFolderAccess, kPinShare);
  if (!h) {
    const DWORD code = ::GetLastError();
    throw FileError(
        SystemFileFailure("cannot open the folder", PathOf(name), static_cast<int>(code)));
  }
  EntryInfo info;
  if (!QueryEntry(h.get(), native, info)) {
    const DWORD code = ::GetLastError();
    throw FileError(
        SystemFileFailure("cannot open the folder", PathOf(name), static_cast<int>(code)));
  }
  if (info.IsLink()) throw LinkInTheWayError(PathOf(name));
  if (!info.IsFolder()) {
    throw FileError(SystemFileFailure("cannot open the folder", PathOf(name), ERROR_DIRECTORY));
  }
  Folder folder;
  folder.handle_ = reinterpret_cast<intptr_t>(h.release());
  folder.path_ = PathOf(name);
  folder.native_ = native;
  return folder;
}

bool Folder::CreateFolder(std::string_view name) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  return ::CreateDirectoryW(native.c_str(), nullptr) != FALSE;
}

File Folder::CreateNewFile(std::string_view name) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  // CREATE_NEW fails on any existing name, a link included: never written through.
  const HANDLE h =
      ::CreateFileW(native.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                    CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = ::GetLastError();
    throw FileError(SystemFileFailure("cannot create", PathOf(name), static_cast<int>(code)));
  }
  File file;
  file.handle_ = reinterpret_cast<intptr_t>(h);
  file.path_ = PathOf(name);
  return file;
}

bool Folder::Rename(std::string_view from, std::string_view to, Replace replace) const {
  const std::wstring source = native_ + L"\\" + win32::Widen(from);
  const win32::UniqueFileHandle h =
      OpenEntry(source, DELETE | FILE_READ_ATTRIBUTES | SYNCHRONIZE, kAllShare);
  EntryInfo info;
  if (!h || !QueryEntry(h.get(), source, info) || !info.HoldsTheEntry()) return false;
  if (replace == Replace::kYes) {
    // A link at `to` is replaced only where it can be held as itself.
    const std::wstring target = native_ + L"\\" + win32::Widen(to);
    const win32::UniqueFileHandle old = OpenEntry(target, FILE_READ_ATTRIBUTES, kAllShare);
    EntryInfo old_info;
    if (old && QueryEntry(old.get(), target, old_info) && !old_info.HoldsTheEntry()) return false;
  }
  // Renamed through the handle: the very entry opened above moves, a link as
  // a link, to a name in the folder we hold (so the path cannot change).
  // The new name is given in the system's own form, "\??\C:\...".
  const std::wstring name = NtPath(native_) + L"\\" + win32::Widen(to);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + name.size() * sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = replace == Replace::kYes ? TRUE : FALSE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(name.size() * sizeof(wchar_t));
  std::copy(name.begin(), name.end(), rename->FileName);
  return ::SetFileInformationByHandle(h.get(), FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size())) != FALSE;
}

Removal Folder::RemoveFile(std::string_view name, const FileIdentity* expected) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  const win32::UniqueFileHandle h =
      OpenEntry(native, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kAllShare);
  if (!h) return RemovalOfSystemError(static_cast<int>(::GetLastError()));
  EntryInfo info;
  if (!QueryEntry(h.get(), native, info))
    return RemovalOfSystemError(static_cast<int>(::GetLastError()));
  if (info.IsFolder()) return Removal::kWrongKind;
  if (!info.HoldsTheEntry()) return Removal::kNotHeld;
  if (expected && info.identity != *expected) return Removal::kWrongKind;
  return MarkOrSayWhy(h.get(), info.attributes);
}

Removal Folder::RemoveEmptyFolder(std::string_view name, const FileIdentity* expected) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  const win32::UniqueFileHandle h =
      OpenEntry(native, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kAllShare);
  if (!h) return RemovalOfSystemError(static_cast<int>(::GetLastError()));
  EntryInfo info;
  if (!QueryEntry(h.get(), native, info))
    return RemovalOfSystemError(static_cast<int>(::GetLastError()));
  if (!info.IsFolder()) return Removal::kWrongKind;
  if (expected && info.identity != *expected) return Removal::kWrongKind;
  return MarkOrSayWhy(h.get(), info.attributes);
}

std::optional<std::string> Folder::LinkTarget(std::string_view name) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  const win32::UniqueFileHandle h = OpenEntry(native, FILE_READ_ATTRIBUTES, kAllShare);
  EntryInfo info;
  if (!h || !QueryEntry(h.get(), native, info) || !info.IsLink() || !info.HoldsTheEntry()) {
    return std::nullopt;
  }
  std::vector<unsigned char> buffer(MAXIMUM_REPARSE_DATA_BUFFER_SIZE);
  DWORD got = 0;
  if (!::DeviceIoControl(h.get(), FSCTL_GET_REPARSE_POINT, nullptr, 0, buffer.data(),
                         static_cast<DWORD>(buffer.size()), &got, nullptr) ||
      got < sizeof(ReparseHeader)) {
    return std::nullopt;
  }
  ReparseHeader header;
  std::copy_n(buffer.data(), sizeof header, reinterpret_cast<unsigned char*>(&header));
  // A symbolic link carries a flags field before its path buffer; a junction does not.
  size_t names_at = sizeof header;
  if (header.tag == IO_REPARSE_TAG_SYMLINK) {
    names_at += sizeof(ULONG);
  } else if (header.tag != IO_REPARSE_TAG_MOUNT_POINT) {
    return std::nullopt;
  }
  const auto name_at = [&](WORD offset, WORD length) -> std::optional<std::wstring> {
    const size_t from = names_at + offset;
    if (from + length > got || length % sizeof(wchar_t) != 0) return std::nullopt;
    std::wstring text(length / sizeof(wchar_t), L'\0');
    std::copy_n(buffer.data() + from, length, reinterpret_cast<unsigned char*>(text.data()));
    return text;
  };
  // The name shown to users where there is one, else the system's own
  // ("\??\C:\..."), without its prefix.
  std::optional<std::wstring> target = name_at(header.print_offset, header.print_length);
  if (!target || target->empty()) {
    target = name_at(header.substitute_offset, header.substitute_length);
    if (target && target->starts_with(L"\\??\\")) target->erase(0, 4);
  }
  if (!target || target->empty()) return std::nullopt;
  return win32::Narrow(*target);
}

Removal Folder::RemoveTree(std::string_view name) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  // Pinned while we empty it; DELETE so this same object is what goes.
  win32::UniqueFileHandle h =
      OpenEntry(native, DELETE | kFolderAccess | FILE_WRITE_ATTRIBUTES, kPinShare);
  if (!h) return RemovalOfSystemError(static_cast<int>(::GetLastError()));
  EntryInfo info;
  if (!QueryEntry(h.get(), native, info))
    return RemovalOfSystemError(static_cast<int>(::GetLastError()));
  if (!info.HoldsTheEntry()) return Removal::kNotHeld;
  if (!info.IsFolder()) return MarkOrSayWhy(h.get(), info.attributes);
  Folder inner;
  inner.handle_ = reinterpret_cast<intptr_t>(h.release());
  inner.path_ = PathOf(name);
  inner.native_ = native;
  if (const Removal contents = inner.RemoveContents(); contents != Removal::kRemoved) {
    return contents;
  }
  return MarkOrSayWhy(H(inner.handle_), info.attributes);
}

}  // namespace zipsetup
