#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "system/file.h"
#include "system/folder.h"
#include "system/os_basics.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

int Fd(intptr_t h) { return static_cast<int>(h); }

// The kind of failure an errno value means.
FileFault FaultOf(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR:
      return FileFault::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
      return FileFault::kAccessDenied;
    case EBUSY:
    case ETXTBSY:
      return FileFault::kInUse;
    case ENOSPC:
    case EDQUOT:
      return FileFault::kDiskFull;
    case EEXIST:
      return FileFault::kAlreadyExists;
    default:
      return FileFault::kOther;
  }
}

}  // namespace

std::string SystemErrorText(int code) { return std::strerror(code); }

FileFailure SystemFileFailure(const char* operation, const std::string& path, int code) {
  return {FaultOf(code), code,
          std::string(operation) + " \"" + path + "\": " + SystemErrorText(code)};
}

Removal RemovalOfSystemError(int code) {
  switch (code) {
    case ENOENT:
      return Removal::kMissing;
    case EBUSY:
    case ETXTBSY:
      return Removal::kInUse;
    case EACCES:
    case EPERM:
    case EROFS:
      return Removal::kDenied;
    case ENOTEMPTY:
    case EEXIST:
      return Removal::kNotEmpty;
    case ENOTDIR:
    case EISDIR:
      return Removal::kWrongKind;
    default:
      return Removal::kOther;
  }
}

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), path_(std::move(other.path_)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    static_cast<void>(Close());  // as the destructor would
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

File::~File() {
  // A failure to close can no longer be reported: whoever must know calls Close.
  static_cast<void>(Close());
}

File File::Open(const std::string& path, Mode mode) {
  int flags = O_CLOEXEC;
  switch (mode) {
    case Mode::kRead:
      flags |= O_RDONLY;
      break;
    case Mode::kCreateExclusive:
      flags |= O_WRONLY | O_CREAT | O_EXCL;
      break;
    case Mode::kCreateOrTruncate:
      flags |= O_WRONLY | O_CREAT | O_TRUNC;
      break;
    case Mode::kAppend:
      flags |= O_WRONLY | O_CREAT | O_APPEND;
      break;
  }
  const int fd = ::open(path.c_str(), flags, 0644);
  if (fd < 0) {
    const int code = errno;
    throw FileError(
        SystemFileFailure(mode == Mode::kRead ? "cannot open" : "cannot create", path, code));
  }
  struct stat st {};
  if (mode == Mode::kRead && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw FileError(SystemFileFailure("cannot open", path, EISDIR));
  }
  File file;
  file.handle_ = fd;
  file.path_ = path;
  return file;
}

File File::CreateTemporary() {
  std::string folder = EnvironmentText("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  std::string path;
  int fd = -1;
  // A random name taken by someone else is tried again under another.
  for (int attempt = 0; fd < 0 && attempt < 8; ++attempt) {
    path = JoinPath(folder, "zipsetup-" + RandomName(12) + ".tmp");
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  if (fd < 0) throw FileError(SystemFileFailure("cannot create", path, errno));
  // Unlinked while open: nothing is left behind however the process ends.
  ::unlink(path.c_str());
  File file;
  file.handle_ = fd;
  file.path_ = path;
  return file;
}

bool File::IsOpen() const { return handle_ >= 0; }

FileStatus File::Failure(const char* operation) const {
  return SystemFileFailure(operation, path_, errno);
}

FileResult<int64_t> File::Size() {
  struct stat st {};
  if (fstat(Fd(handle_), &st) != 0) return Failure("cannot read the size of");
  return static_cast<int64_t>(st.st_size);
}

FileStatus File::Seek(int64_t offset) {
  if (lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    return Failure("cannot seek in");
  }
  return {};
}

FileResult<size_t> File::Read(void* buffer, size_t count) {
  for (;;) {
    const ssize_t n = ::read(Fd(handle_), buffer, count);
    if (n >= 0) return static_cast<size_t>(n);
    if (errno != EINTR) return Failure("cannot read");
  }
}

FileStatus File::ReadAt(int64_t offset, void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(Fd(handle_), out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return Failure("cannot read");
    }
    out += n;
    offset += n;
    count -= static_cast<size_t>(n);
  }
  return {};
}

FileStatus File::Write(const void* data, size_t count) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(Fd(handle_), in, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return Failure("cannot write");
    in += n;
    count -= static_cast<size_t>(n);
  }
  return {};
}

FileStatus File::Flush() {
  if (::fsync(Fd(handle_)) != 0) return Failure("cannot flush");
  return {};
}

FileStatus File::SetModificationTime(int64_t unix_time) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(unix_time);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (futimens(Fd(handle_), times) != 0) return Failure("cannot set the time of");
  return {};
}

FileStatus File::SetDosAttributes(uint8_t) { return {}; }

FileIdentity File::Identity() {
  struct stat st {};
  if (fstat(Fd(handle_), &st) != 0) return {};
  // As Folder sees a file: inode numbers are reused, the change time tells apart.
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
              static_cast<uint64_t>(st.st_ctim.tv_nsec)};
}

FileStatus File::Close() {
  if (handle_ < 0) return {};
  const int rc = ::close(Fd(std::exchange(handle_, -1)));
  if (rc != 0) return Failure("cannot close");
  return {};
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(const std::string& path, std::vector<std::string>* created) {
  if (path.empty()) return false;
  if (DirectoryExists(path)) return true;
  std::string parent = path;
  while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
  const size_t slash = parent.find_last_of('/');
  if (slash != std::string::npos && slash > 0) {
    if (!CreateDirectories(parent.substr(0, slash), created)) return false;
  }
  if (::mkdir(path.c_str(), 0755) == 0) {
    if (created) created->push_back(path);
    return true;
  }
  return DirectoryExists(path);
}

Removal DeleteFileAt(const std::string& path) {
  return ::unlink(path.c_str()) == 0 ? Removal::kRemoved : RemovalOfSystemError(errno);
}

Removal RemoveEmptyDirectory(const std::string& path) {
  return ::rmdir(path.c_str()) == 0 ? Removal::kRemoved : RemovalOfSystemError(errno);
}

Removal DeleteFolderContents(const std::string& folder) {
  try {
    return Folder::Open(folder).RemoveContents();
  } catch (const FileError& error) {
    return RemovalOfSystemError(error.code());
  }
}

}  // namespace zipsetup
