#include "tools/build_output.h"

#include <filesystem>

#include "system/text.h"

namespace zipsetup::tool {

namespace {

std::string Utf8(const std::u8string& s) { return std::string(s.begin(), s.end()); }

}  // namespace

BuildOutput::BuildOutput(const std::string& output, const std::string& stub) : output_(output) {
  const std::filesystem::path path(std::u8string(output.begin(), output.end()));
  name_ = Utf8(path.filename().u8string());
  if (name_.empty() || name_ == "." || name_ == "..") {
    throw FileError("names a folder, not a file to write");
  }
  const std::string parent = path.has_parent_path() ? Utf8(path.parent_path().u8string()) : ".";
  folder_ = Folder::Open(parent);
  switch (folder_.KindOf(name_)) {
    case EntryKind::kMissing:
      return;
    case EntryKind::kFile:
      break;
    case EntryKind::kFolder:
      throw FileError("is a folder");
    case EntryKind::kLink:
      // Replacing it would replace the link, not what it points to: let the
      // publisher say which is meant.
      throw FileError("is a link: name the file itself");
    case EntryKind::kOther:
      throw FileError("is not a plain file");
  }
  if (!stub.empty() && File::Open(output, File::Mode::kRead).Identity() ==
                           File::Open(stub, File::Mode::kRead).Identity()) {
    throw FileError("is the setup program given with --stub: write the setup to another file");
  }
}

BuildOutput::~BuildOutput() { Discard(); }

File& BuildOutput::Begin() {
  for (int attempt = 0;; ++attempt) {
    std::string temp = name_ + "." + RandomName(8) + ".tmp";
    try {
      file_ = folder_.CreateNewFile(temp);
      temp_ = std::move(temp);
      return file_;
    } catch (const FileError& e) {
      if (e.kind() != FileFault::kAlreadyExists || attempt == 10) throw;
    }
  }
}

void BuildOutput::Commit() {
  ours_ = file_.Identity();
  if (const FileStatus closed = file_.Close(); !closed) {
    Discard();
    closed.ThrowIfFailed();
  }
  if (!folder_.Rename(temp_, name_, Replace::kYes)) {
    Discard();
    throw FileError("cannot replace \"" + output_ + "\" with the new package");
  }
  temp_.clear();
}

void BuildOutput::Discard() {
  if (temp_.empty()) return;
  // Only the file we made goes, should another have taken its name meanwhile.
  if (file_.IsOpen()) {
    ours_ = file_.Identity();
    static_cast<void>(file_.Close());  // removed next
  }
  folder_.RemoveFile(temp_, &ours_);
  temp_.clear();
}

}  // namespace zipsetup::tool
