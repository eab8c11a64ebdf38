// Folders through directory descriptors: every name is resolved with the *at
// calls from the folder's own descriptor, with O_NOFOLLOW, so a link below
// the folder is never entered.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>

#include "system/folder.h"

namespace zipsetup {

namespace {

int Fd(intptr_t h) { return static_cast<int>(h); }

FileIdentity IdentityOf(const struct stat& st) {
  FileIdentity id{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino), 0};
  if (S_ISREG(st.st_mode)) {
    id.stamp = static_cast<uint64_t>(st.st_ctim.tv_sec) * 1000000000u +
               static_cast<uint64_t>(st.st_ctim.tv_nsec);
  }
  return id;
}

// Whether `actual` is the object `expected` names. An expected stamp of 0
// matches any: a journal read back after a crash knows which object it
// made, not when that object last changed.
bool IsObject(const FileIdentity& actual, const FileIdentity& expected) {
  if (expected.stamp == 0)
    return actual.volume == expected.volume && actual.index == expected.index;
  return actual == expected;
}

}  // namespace

Folder::Folder(Folder&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)),
      path_(std::move(other.path_)),
      native_(std::move(other.native_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    Close();
    handle_ = std::exchange(other.handle_, -1);
    path_ = std::move(other.path_);
    native_ = std::move(other.native_);
  }
  return *this;
}

Folder::~Folder() { Close(); }

void Folder::Close() {
  if (handle_ >= 0) ::close(Fd(handle_));
  handle_ = -1;
}

bool Folder::IsOpen() const { return handle_ >= 0; }

Folder Folder::Open(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    throw FileError(SystemFileFailure("cannot open the folder", path, code));
  }
  Folder folder;
  folder.handle_ = fd;
  folder.path_ = path;
  return folder;
}

std::string Folder::PathOf(std::string_view name) const {
  std::string joined = path_;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

FileIdentity Folder::Identity() const {
  struct stat st {};
  return fstat(Fd(handle_), &st) == 0 ? IdentityOf(st) : FileIdentity{};
}

EntryKind Folder::KindOf(std::string_view name) const {
  struct stat st {};
  if (fstatat(Fd(handle_), std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? EntryKind::kMissing : EntryKind::kOther;
  }
  if (S_ISLNK(st.st_mode)) return EntryKind::kLink;
  if (S_ISDIR(st.st_mode)) return EntryKind::kFolder;
  if (S_ISREG(st.st_mode)) return EntryKind::kFile;
  return EntryKind::kOther;
}

std::vector<std::string> Folder::List() const {
  // A descriptor of its own: readdir moves the position of the one it reads.
  const int fd = ::openat(Fd(handle_), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
  if (!dir) {
    const int code = errno;
    if (fd >= 0) ::close(fd);
    throw FileError(SystemFileFailure("cannot list the folder", path_, code));
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

Folder Folder::OpenFolder(std::string_view name) const {
  const std::string n(name);
  const int fd = ::openat(Fd(handle_), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ELOOP || (code == ENOTDIR && KindOf(name) == EntryKind::kLink)) {
      throw LinkInTheWayError(PathOf(name));
    }
    throw FileError(SystemFileFailure("cannot open the folder", PathOf(name), code));
  }
  Folder folder;
  folder.handle_ = fd;
  folder.path_ = PathOf(name);
  return folder;
}

bool Folder::CreateFolder(std::string_view name) const {
  return ::mkdirat(Fd(handle_), std::string(name).c_str(), 0755) == 0;
}

File Folder::CreateNewFile(std::string_view name) const {
  // O_EXCL never follows a link: a link at the name makes this fail.
  const int fd = ::openat(Fd(handle_), std::string(name).c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int code = errno;
    throw FileError(SystemFileFailure("cannot create", PathOf(name), code));
  }
  File file;
  file.handle_ = fd;
  file.path_ = PathOf(name);
  return file;
}

bool Folder::Rename(std::string_view from, std::string_view to, Replace replace) const {
  const std::string f(from), t(to);
  const unsigned flags = replace == Replace::kYes ? 0 : RENAME_NOREPLACE;
  if (::renameat2(Fd(handle_), f.c_str(), Fd(handle_), t.c_str(), flags) == 0) {
    return true;
  }
  if (errno != EINVAL || replace == Replace::kYes) return false;
  // A file system without RENAME_NOREPLACE: look first, then rename.
  if (KindOf(to) != EntryKind::kMissing) return false;
  return ::renameat(Fd(handle_), f.c_str(), Fd(handle_), t.c_str()) == 0;
}

Removal Folder::RemoveFile(std::string_view name, const FileIdentity* expected) const {
  const std::string n(name);
  struct stat st {};
  if (fstatat(Fd(handle_), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return RemovalOfSystemError(errno);
  }
  if (S_ISDIR(st.st_mode)) return Removal::kWrongKind;
  if (expected && !IsObject(IdentityOf(st), *expected)) return Removal::kWrongKind;
  if (::unlinkat(Fd(handle_), n.c_str(), 0) != 0) return RemovalOfSystemError(errno);
  return Removal::kRemoved;
}

Removal Folder::RemoveEmptyFolder(std::string_view name, const FileIdentity* expected) const {
  const std::string n(name);
  struct stat st {};
  if (fstatat(Fd(handle_), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    return RemovalOfSystemError(errno);
  }
  if (!S_ISDIR(st.st_mode)) return Removal::kWrongKind;
  if (expected && IdentityOf(st) != *expected) return Removal::kWrongKind;
  if (::unlinkat(Fd(handle_), n.c_str(), AT_REMOVEDIR) != 0) return RemovalOfSystemError(errno);
  return Removal::kRemoved;
}

std::optional<std::string> Folder::LinkTarget(std::string_view name) const {
  const std::string n(name);
  std::string target(4096, '\0');
  const ssize_t length = ::readlinkat(Fd(handle_), n.c_str(), target.data(), target.size());
  if (length < 0 || static_cast<size_t>(length) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(length));
  return target;
}

Removal Folder::RemoveTree(std::string_view name) const {
  const std::string n(name);
  Folder inner;
  try {
    inner = OpenFolder(name);
  } catch (const FileError&) {
    // Not a folder (or a link to one): the entry itself goes.
    if (::unlinkat(Fd(handle_), n.c_str(), 0) != 0) return RemovalOfSystemError(errno);
    return Removal::kRemoved;
  }
  if (const Removal contents = inner.RemoveContents(); contents != Removal::kRemoved) {
    return contents;
  }
  inner.Close();
  if (::unlinkat(Fd(handle_), n.c_str(), AT_REMOVEDIR) != 0) return RemovalOfSystemError(errno);
  return Removal::kRemoved;
}

}  // namespace zipsetup
