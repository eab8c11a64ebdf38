// Files and folders by UTF-8 path, with 64-bit offsets.
//
// `File` owns one open file; it closes on destruction. Functions that can fail
// say how: opening throws `FileError` (naming the path and the reason); the
// calls on an open file return a FileStatus (or a FileResult with the value),
// which says what failed, of which kind, in words for people.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "system/error.h"
#include "system/removal.h"

namespace zipsetup {

// What kind of failure a file operation met: what a caller decides by. The
// text beside it is for people.
enum class FileFault {
  kNotFound,       // the file, or a folder on its path, is missing
  kAccessDenied,   // no right to it, or it is read-only
  kInUse,          // another program holds it (a sharing or lock violation)
  kDiskFull,       // no room left on the volume (for this user, where quotas count)
  kAlreadyExists,  // a new file was asked for and the name is taken
  kOther,
};

// One failed file operation.
struct FileFailure {
  FileFault kind = FileFault::kOther;
  int code = 0;      // errno or the Windows error code; 0 when our own check failed
  std::string text;  // e.g. "cannot write \"C:\App\a.dll\": There is not enough space on the disk."
};

// `operation` ("cannot write") on `path` failed with the system's `code`
// (errno, or a Windows error code): the failure of that code's kind, in the
// words above.
FileFailure SystemFileFailure(const char* operation, const std::string& path, int code);

class FileError : public Error {
 public:
  explicit FileError(FileFailure failure)
      : Error(std::move(failure.text)), kind_(failure.kind), code_(failure.code) {}
  // A failure that our own checks found, not the system: kind kOther, code 0.
  explicit FileError(std::string what) : Error(std::move(what)) {}
  FileFault kind() const { return kind_; }
  int code() const { return code_; }  // errno or the Windows error code; 0 for our own

 private:
  FileFault kind_ = FileFault::kOther;
  int code_ = 0;
};

// How a call on an open file ended: true when it worked, else failure()
// says how it failed. Moved, not copied: it owns its failure on the heap, so
// that the usual case, success, costs a null pointer.
class [[nodiscard]] FileStatus {
 public:
  FileStatus() = default;  // it worked
  // Implicit, so that a function returns its failure as it is.
  FileStatus(FileFailure failure);
  FileStatus(FileStatus&& other) noexcept : failure_(std::exchange(other.failure_, nullptr)) {}
  FileStatus& operator=(FileStatus&& other) = delete;
  ~FileStatus();

  explicit operator bool() const { return failure_ == nullptr; }
  // Only after a failure.
  const FileFailure& failure() const { return *failure_; }
  // Throws the failure as a FileError; does nothing when it worked.
  void ThrowIfFailed() const;

 private:
  FileFailure* failure_ = nullptr;  // owned
};

// A FileStatus with the value the call gives when it works.
template <typename T>
class [[nodiscard]] FileResult : public FileStatus {
 public:
  FileResult(T value) : value_(value) {}
  // A failure, as a FileStatus or as itself.
  FileResult(FileStatus failed) : FileStatus(std::move(failed)) {}
  FileResult(FileFailure failure) : FileStatus(std::move(failure)) {}
  // Only when it worked.
  T value() const { return value_; }
  // The value; throws the failure as a FileError.
  T ValueOrThrow() const {
    ThrowIfFailed();
    return value_;
  }

 private:
  T value_{};
};

// A symbolic link, junction or mount point stands where a folder of ours
// was to be opened: nothing is written through it.
class LinkInTheWayError : public FileError {
 public:
  explicit LinkInTheWayError(const std::string& path)
      : FileError("link in the way: \"" + path + "\"") {}
};

// Which object a handle holds: its volume (device) and its number there. Where
// numbers are reused at once (POSIX inodes), files also carry the time of
// their last status change, so a file made in the place of ours differs.
struct FileIdentity {
  uint64_t volume = 0;
  uint64_t index = 0;
  uint64_t stamp = 0;  // files on POSIX: ctime in ns; else 0
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

class File {
 public:
  enum class Mode {
    kRead,              // existing file, read only; others may read and write it
    kCreateExclusive,   // a new file; fails when the name exists
    kCreateOrTruncate,  // create, or replace the content of an existing file
    kAppend,            // create, or write after the content of an existing file
  };

  File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  ~File();

  // Throws FileError when the file cannot be opened or created. For
  // kCreateExclusive an existing name gives a FileError of kind kAlreadyExists.
  static File Open(const std::string& path, Mode mode);
  // A new file under a random name in the user's temporary folder, created
  // exclusively, open for reading and writing and for nobody else, which the
  // system deletes once it is closed or the process ends (on POSIX its name
  // is gone at once). Throws FileError when none can be made.
  static File CreateTemporary();

  bool IsOpen() const;
  const std::string& path() const { return path_; }

  // Size in bytes.
  FileResult<int64_t> Size();
  // Moves the position.
  FileStatus Seek(int64_t offset);
  // Reads up to `count` bytes at the position: the count read, 0 at the end.
  FileResult<size_t> Read(void* buffer, size_t count);
  // Reads exactly `count` bytes at `offset`; a short read fails too.
  FileStatus ReadAt(int64_t offset, void* buffer, size_t count);
  // Writes everything (a full disk fails as kDiskFull).
  FileStatus Write(const void* data, size_t count);
  // Makes what was written durable: on the disk, not only in the system's
  // cache, before the call returns.
  FileStatus Flush();
  // Sets the last-modification time (seconds since 1970, UTC).
  FileStatus SetModificationTime(int64_t unix_time);
  // Adds the DOS read-only, hidden and system bits (1, 2, 4) of `attributes`
  // through this handle; does nothing and succeeds where files have no such
  // bits (POSIX).
  FileStatus SetDosAttributes(uint8_t attributes);
  // The object this handle holds; a zero identity when it cannot be read.
  FileIdentity Identity();
  // Closes now; a failure means the data may be lost. Closed afterwards either way.
  FileStatus Close();

 private:
  // The failure of `operation` on this file, from the system's last error.
  FileStatus Failure(const char* operation) const;

  friend class Folder;

  intptr_t handle_ = -1;  // a file descriptor, or a HANDLE
  std::string path_;
};

// A new file that is removed again unless it is committed: a half-written
// file never stays behind, however the writing ends.
class PendingFile {
 public:
  // Creates `path` with `mode` (kCreateExclusive or kCreateOrTruncate).
  // Throws FileError.
  PendingFile(const std::string& path, File::Mode mode) : file_(File::Open(path, mode)) {}
  // Takes a file just created for writing.
  explicit PendingFile(File file) : file_(std::move(file)) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile();  // closes and removes the file unless committed

  File& file() { return file_; }
  // Closes the file and keeps it. Throws FileError when closing fails (the
  // data may be lost); the file is removed then.
  void Commit();

 private:
  File file_;
  bool committed_ = false;
};

// Plain queries and changes by path.
bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder, or a link to one
// Creates the folder and its missing parents; true when it exists afterwards.
// `created`, when given, receives the folders this call made, outermost first
// (also when it fails part-way).
bool CreateDirectories(const std::string& path, std::vector<std::string>* created = nullptr);
// Deletes the file (a read-only one too, on Windows).
Removal DeleteFileAt(const std::string& path);
Removal RemoveEmptyDirectory(const std::string& path);
// Deletes everything inside `folder` and keeps the folder, walking through
// handles opened without following links (see Folder::RemoveContents).
// Stops at the first entry that cannot be deleted and says why; the folder
// that cannot be opened gives why it cannot (kMissing when it is not there).
Removal DeleteFolderContents(const std::string& folder);
// The system's text for an errno or Windows error code.
std::string SystemErrorText(int code);

}  // namespace zipsetup
