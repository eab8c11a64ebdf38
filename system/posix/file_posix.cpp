#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "system/file.h"
#include "system/folder.h"

namespace zipsetup {

namespace {

int Fd(intptr_t h) { return static_cast<int>(h); }

std::string Describe(const char* operation, const std::string& path, int code) {
  return std::string(operation) + " \"" + path + "\": " + SystemErrorText(code);
}

}  // namespace

std::string SystemErrorText(int code) { return std::strerror(code); }

bool AlreadyExists(const FileError& error) { return error.code() == EEXIST; }

File::File(File&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      last_error_(std::move(other.last_error_)),
      last_error_code_(other.last_error_code_) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    last_error_ = std::move(other.last_error_);
    last_error_code_ = other.last_error_code_;
  }
  return *this;
}

File::~File() { Close(); }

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
    throw FileError(Describe(mode == Mode::kRead ? "cannot open" : "cannot create", path, code),
                    code);
  }
  struct stat st {};
  if (mode == Mode::kRead && fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    throw FileError(Describe("cannot open", path, EISDIR), EISDIR);
  }
  File file;
  file.handle_ = fd;
  file.path_ = path;
  return file;
}

bool File::IsOpen() const { return handle_ >= 0; }

void File::Fail(const char* operation) {
  last_error_code_ = errno;
  last_error_ = Describe(operation, path_, last_error_code_);
}

int64_t File::Size() {
  struct stat st {};
  if (fstat(Fd(handle_), &st) != 0) {
    Fail("cannot read the size of");
    return -1;
  }
  return st.st_size;
}

bool File::Seek(int64_t offset) {
  if (lseek(Fd(handle_), static_cast<off_t>(offset), SEEK_SET) < 0) {
    Fail("cannot seek in");
    return false;
  }
  return true;
}

int64_t File::Read(void* buffer, size_t count) {
  for (;;) {
    const ssize_t n = ::read(Fd(handle_), buffer, count);
    if (n >= 0) return n;
    if (errno == EINTR) continue;
    Fail("cannot read");
    return -1;
  }
}

bool File::ReadAt(int64_t offset, void* buffer, size_t count) {
  auto* out = static_cast<char*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(Fd(handle_), out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      Fail("cannot read");
      return false;
    }
    out += n;
    offset += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool File::Write(const void* data, size_t count) {
  const auto* in = static_cast<const char*>(data);
  while (count > 0) {
    const ssize_t n = ::write(Fd(handle_), in, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail("cannot write");
      return false;
    }
    in += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool File::Flush() {
  if (::fsync(Fd(handle_)) != 0) {
    Fail("cannot flush");
    return false;
  }
  return true;
}

bool File::SetModificationTime(int64_t unix_time) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(unix_time);
  times[0].tv_nsec = 0;
  times[1] = times[0];
  if (futimens(Fd(handle_), times) != 0) {
    Fail("cannot set the time of");
    return false;
  }
  return true;
}

bool File::SetDosAttributes(uint8_t) { return true; }

FileIdentity File::Identity() {
  struct stat st {};
  if (fstat(Fd(handle_), &st) != 0) return {};
  // As Folder sees a file: inode numbers are reused, the change time tells apart.
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
              static_cast<uint64_t>(st.st_ctim.tv_nsec)};
}

bool File::Close() {
  if (handle_ < 0) return true;
  const int rc = ::close(Fd(handle_));
  handle_ = -1;
  if (rc != 0) {
    Fail("cannot close");
    return false;
  }
  return true;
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

bool DeleteFileAt(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool RemoveEmptyDirectory(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool DeleteFolderContents(const std::string& folder) {
  try {
    return Folder::Open(folder).RemoveContents();
  } catch (const FileError&) {
    return false;
  }
}

}  // namespace zipsetup
