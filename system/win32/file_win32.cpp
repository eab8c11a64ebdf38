#include <windows.h>

#include <string>
#include <utility>

#include "system/file.h"
#include "system/folder.h"
#include "system/path.h"
#include "system/text.h"
#include "system/win32/long_path.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup {

namespace {

HANDLE H(intptr_t h) { return reinterpret_cast<HANDLE>(h); }
constexpr intptr_t kNoHandle = -1;  // INVALID_HANDLE_VALUE as an integer

std::wstring W(const std::string& path) { return win32::LongPath(path); }

bool IsDirectory(const std::wstring& path) {
  const DWORD a = GetFileAttributesW(path.c_str());
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

// Length of the root of a long path: "\\?\C:\" or "\\?\UNC\server\share\"; 0 for another form.
size_t RootLength(const std::wstring& path) {
  if (path.starts_with(L"\\\\?\\UNC\\")) {
    const size_t server_end = path.find(L'\\', 8);
    if (server_end == std::wstring::npos) return 0;
    const size_t share_end = path.find(L'\\', server_end + 1);
    return share_end == std::wstring::npos ? path.size() : share_end + 1;
  }
  if (path.starts_with(L"\\\\?\\") && path.size() >= 7 && path[5] == L':') return 7;
  return 0;
}

// The kind of failure a Windows error code means.
FileFault FaultOf(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
      return FileFault::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return FileFault::kAccessDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return FileFault::kInUse;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return FileFault::kDiskFull;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return FileFault::kAlreadyExists;
    default:
      return FileFault::kOther;
  }
}

}  // namespace

std::string SystemErrorText(int code) {
  wchar_t* text = nullptr;
  const DWORD n = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<LPWSTR>(&text), 0, nullptr);
  std::string out = n ? win32::Narrow(std::wstring_view(text, n)) : "";
  if (text) LocalFree(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r' || out.back() == ' ')) {
    out.pop_back();
  }
  return out.empty() ? "error " + std::to_string(code) : out;
}

FileFailure SystemFileFailure(const char* operation, const std::string& path, int code) {
  return {FaultOf(code), code,
          std::string(operation) + " \"" + path + "\": " + SystemErrorText(code)};
}

Removal RemovalOfSystemError(int code) {
  switch (static_cast<DWORD>(code)) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return Removal::kMissing;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return Removal::kInUse;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
      return Removal::kDenied;
    case ERROR_DIR_NOT_EMPTY:
      return Removal::kNotEmpty;
    default:
      return Removal::kOther;
  }
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, kNoHandle)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    static_cast<void>(Close());  // as the destructor would
    handle_ = std::exchange(other.handle_, kNoHandle);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  // A failure to close can no longer be reported: whoever must know calls Close.
  static_cast<void>(Close());
}

File File::Open(const std::string& path, Mode mode) {
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  DWORD disposition = OPEN_EXISTING;
  if (mode == Mode::kCreateExclusive) {
    access = GENERIC_WRITE;
    share = FILE_SHARE_READ;
    disposition = CREATE_NEW;
  } else if (mode == Mode::kCreateOrTruncate) {
    access = GENERIC_WRITE;
    share = FILE_SHARE_READ;
    disposition = CREATE_ALWAYS;
  } else if (mode == Mode::kAppend) {
    access = FILE_APPEND_DATA | SYNCHRONIZE;  // every write lands at the end
    share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    disposition = OPEN_ALWAYS;
  }
  const HANDLE h = CreateFileW(W(path).c_str(), access, share, nullptr, disposition,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    throw FileError(SystemFileFailure(mode == Mode::kRead ? "cannot open" : "cannot create", path,
                                      static_cast<int>(code)));
  }
  File file;
  file.handle_ = reinterpret_cast<intptr_t>(h);
  file.path_ = path;
  return file;
}

bool File::IsOpen() const { return handle_ != kNoHandle; }

FileStatus File::Failure(const char* operation) const {
  return SystemFileFailure(operation, path_, static_cast<int>(GetLastError()));
}

FileResult<int64_t> File::Size() {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(H(handle_), &size)) return Failure("cannot read the size of");
  return static_cast<int64_t>(size.QuadPart);
}

FileStatus File::Seek(int64_t offset) {
  LARGE_INTEGER to;
  to.QuadPart = offset;
  if (!SetFilePointerEx(H(handle_), to, nullptr, FILE_BEGIN)) return Failure("cannot seek in");
  return {};
}

FileResult<size_t> File::Read(void* buffer, size_t count) {
  DWORD got = 0;
  const DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
  if (!ReadFile(H(handle_), buffer, want, &got, nullptr)) return Failure("cannot read");
  return static_cast<size_t>(got);
}

FileStatus File::ReadAt(int64_t offset, void* buffer, size_t count) {
  if (FileStatus moved = Seek(offset); !moved) return moved;
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    FileResult<size_t> n = Read(out, count);
    if (!n) return n;
    if (n.value() == 0) {
      SetLastError(ERROR_HANDLE_EOF);
      return Failure("cannot read");
    }
    out += n.value();
    count -= n.value();
  }
  return {};
}

FileStatus File::Write(const void* data, size_t count) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    DWORD wrote = 0;
    const DWORD want = count > 0x40000000u ? 0x40000000u : static_cast<DWORD>(count);
    if (!WriteFile(H(handle_), in, want, &wrote, nullptr) || wrote == 0) {
      return Failure("cannot write");
    }
    in += wrote;
    count -= wrote;
  }
  return {};
}

FileStatus File::Flush() {
  if (!FlushFileBuffers(H(handle_))) return Failure("cannot flush");
  return {};
}

FileStatus File::SetModificationTime(int64_t unix_time) {
  // FILETIME counts 100 ns steps since 1601.
  const uint64_t ticks = static_cast<uint64_t>(unix_time + 11644473600LL) * 10000000ULL;
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(ticks);
  ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  if (!SetFileTime(H(handle_), nullptr, nullptr, &ft)) return Failure("cannot set the time of");
  return {};
}

FileStatus File::SetDosAttributes(uint8_t attributes) {
  const DWORD bits =
      attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
  if (bits == 0) return {};
  BY_HANDLE_FILE_INFORMATION now{};
  if (!GetFileInformationByHandle(H(handle_), &now)) {
    return Failure("cannot read the attributes of");
  }
  FILE_BASIC_INFO basic{};  // zero times: unchanged
  basic.FileAttributes = (now.dwFileAttributes & ~FILE_ATTRIBUTE_NORMAL) | bits;
  if (!SetFileInformationByHandle(H(handle_), FileBasicInfo, &basic, sizeof basic)) {
    return Failure("cannot set the attributes of");
  }
  return {};
}

FileIdentity File::Identity() {
  BY_HANDLE_FILE_INFORMATION i{};
  if (!GetFileInformationByHandle(H(handle_), &i)) return {};
  return {i.dwVolumeSerialNumber,
          (static_cast<uint64_t>(i.nFileIndexHigh) << 32) | i.nFileIndexLow};
}

FileStatus File::Close() {
  if (handle_ == kNoHandle) return {};
  if (!CloseHandle(H(std::exchange(handle_, kNoHandle)))) return Failure("cannot close");
  return {};
}

bool FileExists(const std::string& path) {
  const DWORD a = GetFileAttributesW(W(path).c_str());
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool DirectoryExists(const std::string& path) { return IsDirectory(W(path)); }

bool CreateDirectories(const std::string& path, std::vector<std::string>* created) {
  if (path.empty()) return false;
  const std::wstring full = W(path);
  if (IsDirectory(full)) return true;
  const size_t root = RootLength(full);
  if (root == 0) return CreateDirectoryW(full.c_str(), nullptr) || IsDirectory(full);
  // From the root down, each missing level in turn.
  for (size_t pos = root; pos <= full.size();) {
    size_t next = full.find(L'\\', pos);
    if (next == std::wstring::npos) next = full.size();
    if (next > pos) {
      const std::wstring level = full.substr(0, next);
      if (!IsDirectory(level)) {
        if (CreateDirectoryW(level.c_str(), nullptr)) {
          if (created) created->push_back(win32::DisplayPath(level));
        } else if (!IsDirectory(level)) {
          return false;
        }
      }
    }
    pos = next + 1;
  }
  return true;
}

Removal RemoveEmptyDirectory(const std::string& path) {
  if (RemoveDirectoryW(W(path).c_str())) return Removal::kRemoved;
  return RemovalOfSystemError(static_cast<int>(GetLastError()));
}

}  // namespace zipsetup
