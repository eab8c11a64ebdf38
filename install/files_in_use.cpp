/*
 * Predicts which existing files an install would touch, without writing anything, and formats held
 * files as text. FilesToReplace makes two passes, first over the package's items and then over
 * what an earlier install's script lists beyond them. Both build paths through PathBelow and keep
 * those that exist now, so the result holds only for the moment of the call.
 */
#include "install/files_in_use.h"

#include "install/earlier_install.h"
#include "package/masks.h"
#include "system/file.h"
#include "system/os_basics.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

int64_t held_files_wait_ms = kHeldFilesWaitMs;

}  // namespace

int64_t HeldFilesWaitMs() { return held_files_wait_ms; }
void SetHeldFilesWaitForTesting(int64_t wait_ms) { held_files_wait_ms = wait_ms; }

namespace {

// The path of `parts` below `destination`, with the system's own separator:
// the path goes to the system as it is.
std::string PathBelow(const std::string& destination, const auto& parts) {
  std::string path = destination;
  for (const std::string_view part : parts) {
    path = JoinWithSeparator(path, part, NativeSeparator());
  }
  return path;
}

}  // namespace

std::vector<std::string> FilesToReplace(const std::string& destination, const ArchiveReader& reader,
                                        const std::string& exclude, SystemFolders& folders) {
  std::vector<std::string> files;
  for (int i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.ItemAt(i);
    if (item.is_folder || MatchesMaskList(exclude, item.stored_name, false)) continue;
    const auto parts = SafeRelativeComponents(item.stored_name);
    // An empty component list would make PathBelow return the destination itself, so it is skipped
    // like a refused name.
    if (!parts || parts->empty()) continue;
    const std::string path = PathBelow(destination, *parts);
    if (FileExists(path)) files.push_back(path);
  }
  if (const std::optional<UninstallScript> earlier = EarlierScript(destination, folders)) {
    std::vector<PackageItem> items;
    for (int i = 0; i < reader.ItemCount(); ++i) {
      const ArchiveItem& item = reader.ItemAt(i);
      // Excluded items stay out of this list, so a file the earlier script names and this run
      // excludes counts as dropped.
      if (!MatchesMaskList(exclude, item.stored_name, item.is_folder)) {
        items.push_back({item.stored_name, item.is_folder});
      }
    }
    for (const ScriptLine& line : DroppedItems(*earlier, items)) {
      const std::string path = PathBelow(destination, line.components);
      // Dropped folders come back too, but only files belong in the result.
      if (line.kind == ScriptLineKind::kItemFile && FileExists(path)) files.push_back(path);
    }
  }
  return files;
}

std::vector<std::string> HeldFileLines(const std::vector<HeldFile>& held) {
  std::vector<std::string> lines;
  for (const HeldFile& file : held) {
    std::string line = file.path;
    for (size_t i = 0; i < file.programs.size(); ++i) {
      // With no programs neither bracket is written and the line is the bare path.
      line += (i == 0 ? " (held by " : ", ") + file.programs[i];
    }
    if (!file.programs.empty()) line += ")";
    lines.push_back(std::move(line));
  }
  return lines;
}

}  // namespace zipsetup
