// Files and folders by UTF-8 path, with 64-bit offsets.
//
// `File` owns one open file; it closes on destruction. Functions that can fail
// say how: open throws `FileError` (naming the path and the reason), the
// stream calls return false or -1 and leave `LastError()` describing it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "system/error.h"

namespace zipsetup {

class FileError : public Error {
 public:
  FileError(const std::string& what, int code) : Error(what), code_(code) {}
  int code() const { return code_; }  // errno or the Windows error code

 private:
  int code_;
};

// A symbolic link, junction or mount point stands where a folder of ours
// was to be opened: nothing is written through it.
class LinkInTheWayError : public FileError {
 public:
  explicit LinkInTheWayError(const std::string& path)
      : FileError("link in the way: \"" + path + "\"", 0) {}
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
  // kCreateExclusive an existing name gives a FileError whose
  // `AlreadyExists()` is true.
  static File Open(const std::string& path, Mode mode);

  bool IsOpen() const;
  const std::string& path() const { return path_; }

  // Size in bytes, or -1 (see LastError).
  int64_t Size();
  // Moves the position; false on failure.
  bool Seek(int64_t offset);
  // Reads up to `count` bytes at the position: the count read, 0 at the end, -1 on error.
  int64_t Read(void* buffer, size_t count);
  // Reads exactly `count` bytes at `offset`; false on error or short read.
  bool ReadAt(int64_t offset, void* buffer, size_t count);
  // Writes everything; false on error (a full disk included).
  bool Write(const void* data, size_t count);
  // Makes what was written durable: on the disk, not only in the system's
  // cache, before the call returns. False on failure (see LastError).
  bool Flush();
  // Sets the last-modification time (seconds since 1970, UTC); false on failure.
  bool SetModificationTime(int64_t unix_time);
  // Adds the DOS read-only, hidden and system bits (1, 2, 4) of `attributes`
  // through this handle; does nothing and succeeds where files have no such
  // bits (POSIX). False on failure.
  bool SetDosAttributes(uint8_t attributes);
  // The object this handle holds; a zero identity when it cannot be read.
  FileIdentity Identity();
  // Closes now; false when the close reported an error (data may be lost).
  bool Close();

  const std::string& LastError() const { return last_error_; }
  // The last failure as an error to throw: its text and the system's code.
  FileError Failure() const { return FileError(last_error_, last_error_code_); }

 private:
  void Fail(const char* operation);

  friend class Folder;

  intptr_t handle_ = -1;  // a file descriptor, or a HANDLE
  std::string path_;
  std::string last_error_;
  int last_error_code_ = 0;
};

bool AlreadyExists(const FileError& error);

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

// Plain queries and changes; false on failure unless said otherwise.
bool FileExists(const std::string& path);       // a file, not a folder
bool DirectoryExists(const std::string& path);  // a folder, or a link to one
// Creates the folder and its missing parents; true when it exists afterwards.
// `created`, when given, receives the folders this call made, outermost first
// (also when it fails part-way).
bool CreateDirectories(const std::string& path, std::vector<std::string>* created = nullptr);
bool DeleteFileAt(const std::string& path);
bool RemoveEmptyDirectory(const std::string& path);
// Deletes everything inside `folder` and keeps the folder, walking through
// handles opened without following links (see Folder::RemoveContents).
// Stops at the first entry that cannot be deleted and returns false then.
bool DeleteFolderContents(const std::string& folder);
// The system's text for an errno or Windows error code.
std::string SystemErrorText(int code);

}  // namespace zipsetup
