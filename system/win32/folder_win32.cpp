// Folders through handles. Each folder is opened with
// FILE_FLAG_OPEN_REPARSE_POINT (so a link is opened as itself and recognised)
// and held without delete sharing, which keeps it from being renamed or
// swapped for a link while we work below it. Removal marks the very object
// we opened for deletion (FileDispositionInfo), never a name looked up again.
#include <windows.h>

#include <string>
#include <utility>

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

std::string Describe(const char* operation, const std::string& path, DWORD code) {
  return std::string(operation) + " \"" + path + "\": " + SystemErrorText(static_cast<int>(code));
}

struct EntryInfo {
  DWORD attributes = 0;
  FileIdentity identity;
  bool IsLink() const { return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0; }
  bool IsFolder() const { return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && !IsLink(); }
};

bool QueryInfo(HANDLE h, EntryInfo& info) {
  BY_HANDLE_FILE_INFORMATION i{};
  if (!::GetFileInformationByHandle(h, &i)) return false;
  info.attributes = i.dwFileAttributes;
  info.identity = {i.dwVolumeSerialNumber,
                   (static_cast<uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow};
  return true;
}

// What the entry at `path`, opened as `h`, is. A link also counts when only
// the name says so: some systems (Wine with a POSIX link, for one) open what
// the link points to even when asked for the link itself.
bool QueryEntry(HANDLE h, const std::wstring& path, EntryInfo& info) {
  if (!QueryInfo(h, info)) return false;
  const DWORD by_name = ::GetFileAttributesW(path.c_str());
  if (by_name != INVALID_FILE_ATTRIBUTES) info.attributes |= by_name & FILE_ATTRIBUTE_REPARSE_POINT;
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
    throw FileError(Describe("cannot open the folder", path, code), static_cast<int>(code));
  }
  EntryInfo info;
  if (!QueryInfo(h.get(), info) || !(info.attributes & FILE_ATTRIBUTE_DIRECTORY)) {
    throw FileError(Describe("cannot open the folder", path, ERROR_DIRECTORY), ERROR_DIRECTORY);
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
  WIN32_FIND_DATAW data;
  const std::wstring pattern = native_ + L"\\*";
  const win32::UniqueFind find(::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data,
                                                  FindExSearchNameMatch, nullptr, 0));
  std::vector<std::string> names;
  if (!find) {
    const DWORD code = ::GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return names;
    throw FileError(Describe("cannot list the folder", path_, code), static_cast<int>(code));
  }
  do {
    const std::wstring_view name = data.cFileName;
    if (name != L"." && name != L"..") names.push_back(win32::Narrow(name));
  } while (::FindNextFileW(find.get(), &data));
  return names;
}

Folder Folder::OpenFolder(std::string_view name) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  win32::UniqueFileHandle h = OpenEntry(native, kFolderAccess, kPinShare);
  if (!h) {
    const DWORD code = ::GetLastError();
    throw FileError(Describe("cannot open the folder", PathOf(name), code), static_cast<int>(code));
  }
  EntryInfo info;
  if (!QueryEntry(h.get(), native, info)) {
    const DWORD code = ::GetLastError();
    throw FileError(Describe("cannot open the folder", PathOf(name), code), static_cast<int>(code));
  }
  if (info.IsLink()) throw LinkInTheWayError(PathOf(name));
  if (!info.IsFolder()) {
    throw FileError(Describe("cannot open the folder", PathOf(name), ERROR_DIRECTORY),
                    ERROR_DIRECTORY);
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
    throw FileError(Describe("cannot create", PathOf(name), code), static_cast<int>(code));
  }
  File file;
  file.handle_ = reinterpret_cast<intptr_t>(h);
  file.path_ = PathOf(name);
  return file;
}

bool Folder::Rename(std::string_view from, std::string_view to, bool replace) const {
  const std::wstring f = native_ + L"\\" + win32::Widen(from);
  const std::wstring t = native_ + L"\\" + win32::Widen(to);
  return ::MoveFileExW(f.c_str(), t.c_str(), replace ? MOVEFILE_REPLACE_EXISTING : 0) != FALSE;
}

bool Folder::RemoveFile(std::string_view name, const FileIdentity* expected) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  const win32::UniqueFileHandle h =
      OpenEntry(native, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kAllShare);
  EntryInfo info;
  if (!h || !QueryEntry(h.get(), native, info) || info.IsFolder()) return false;
  if (expected && info.identity != *expected) return false;
  return MarkForDeletion(h.get(), info.attributes);
}

bool Folder::RemoveEmptyFolder(std::string_view name, const FileIdentity* expected) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  const win32::UniqueFileHandle h =
      OpenEntry(native, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, kAllShare);
  EntryInfo info;
  if (!h || !QueryEntry(h.get(), native, info) || !info.IsFolder()) return false;
  if (expected && info.identity != *expected) return false;
  return MarkForDeletion(h.get(), info.attributes);
}

bool Folder::RemoveTree(std::string_view name) const {
  const std::wstring native = native_ + L"\\" + win32::Widen(name);
  // Pinned while we empty it; DELETE so this same object is what goes.
  win32::UniqueFileHandle h =
      OpenEntry(native, DELETE | kFolderAccess | FILE_WRITE_ATTRIBUTES, kPinShare);
  EntryInfo info;
  if (!h || !QueryEntry(h.get(), native, info)) return false;
  if (!info.IsFolder()) return MarkForDeletion(h.get(), info.attributes);
  Folder inner;
  inner.handle_ = reinterpret_cast<intptr_t>(h.release());
  inner.path_ = PathOf(name);
  inner.native_ = native;
  if (!inner.RemoveContents()) return false;
  return MarkForDeletion(H(inner.handle_), info.attributes);
}

bool Folder::RemoveContents() const {
  std::vector<std::string> names;
  try {
    names = List();
  } catch (const FileError&) {
    return false;
  }
  for (const std::string& name : names) {
    if (!RemoveTree(name)) return false;
  }
  return true;
}

}  // namespace zipsetup
