#include "install/uninstall_script_reader.h"

#include <optional>

#include "install/destination.h"
#include "install/uninstall_script.h"
#include "package/product_names.h"
#include "package/zip_names.h"
#include "system/error.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

constexpr std::string_view kUninstallKeys =
    "\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// One line split into its command and what it names, before any path is judged.
struct RawLine {
  enum class Command { kDel, kRd, kReg } command;
  std::string path;  // del and rd: the quoted path read back
  RegistryRoot root = RegistryRoot::kCurrentUser;
  std::string key;
};

class Refusal {
 public:
  Refusal(int number, std::string_view line) : number_(number), line_(line) {}
  [[noreturn]] void operator()(const std::string& reason) const {
    throw ScriptRefused(number_, line_, reason);
  }

 private:
  int number_;
  std::string line_;
};

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper-case digits, as the install makes it.
bool IsRegistryGuid(std::string_view text) {
  if (text.size() != 38 || text.front() != '{' || text.back() != '}') return false;
  for (size_t i = 1; i < 37; ++i) {
    const char c = text[i];
    if (i == 9 || i == 14 || i == 19 || i == 24) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
      return false;
    }
  }
  return true;
}

// The text between the quotes of `del "..."` or `rd "..."`: every "%"
// doubled, no quote inside, nothing after the closing one.
std::optional<std::string> QuotedPath(std::string_view rest, const Refusal& refuse) {
  if (rest.size() < 2 || rest.front() != '"' || rest.back() != '"') return std::nullopt;
  const std::string_view inside = rest.substr(1, rest.size() - 2);
  if (inside.find('"') != std::string_view::npos) return std::nullopt;
  std::string path;
  for (size_t i = 0; i < inside.size(); ++i) {
    if (inside[i] == '%') {
      // A lone "%" would be read by the command interpreter as a variable.
      if (i + 1 >= inside.size() || inside[i + 1] != '%') refuse("holds a single \"%\"");
      ++i;
    }
    path += inside[i];
  }
  if (path.empty()) refuse("names an empty path");
  return path;
}

RawLine ParseLine(std::string_view line, const Refusal& refuse) {
  for (const char ch : line) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 32 || c == 127) refuse("holds a control character");
  }
  RawLine raw;
  if (line.starts_with("del ") || line.starts_with("rd ")) {
    const bool del = line.starts_with("del ");
    raw.command = del ? RawLine::Command::kDel : RawLine::Command::kRd;
    std::optional<std::string> path = QuotedPath(line.substr(del ? 4 : 3), refuse);
    if (!path)
      refuse("is not a quoted path alone after \"" + std::string(del ? "del" : "rd") + "\"");
    raw.path = std::move(*path);
    return raw;
  }
  if (line.starts_with("reg ")) {
    raw.command = RawLine::Command::kReg;
    for (const RegistryRoot root : {RegistryRoot::kLocalMachine, RegistryRoot::kCurrentUser}) {
      const std::string head =
          "reg delete " + std::string(RegistryRootName(root)) + std::string(kUninstallKeys);
      if (!line.starts_with(head) || !line.ends_with(" /f")) continue;
      const std::string_view guid = line.substr(head.size(), line.size() - head.size() - 3);
      if (!IsRegistryGuid(guid)) break;
      raw.root = root;
      raw.key = UninstallKey(guid);
      return raw;
    }
    refuse("names no uninstall entry: the key must be " + std::string(kUninstallKeys) +
           "{GUID} below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, with \" /f\" after it");
  }
  refuse("is not a line the setup writes (only del, rd and reg delete are)");
}

// The components of `path` below `destination`, when it lies inside; nothing
// when it does not. Components the name rule refuses refuse the line.
std::optional<std::vector<std::string>> Inside(const std::string& destination,
                                               const std::string& path, const Refusal& refuse) {
  const std::string prefix = JoinPath(destination, "");
  if (!path.starts_with(prefix)) return std::nullopt;
  const std::string_view relative = std::string_view(path).substr(prefix.size());
  const auto parts = SafeRelativeComponents(relative);
  if (!parts) refuse("names a path the setup never writes: " + *UnsafeItemNameReason(relative));
  return std::vector<std::string>(parts->begin(), parts->end());
}

bool InADesktopFolder(const std::string& path, const std::vector<std::string>& desktops) {
  if (IsSeparator(path.back())) return false;
  const std::string_view name = LastComponent(path);
  if (!IsSafeComponent(name) || name.size() <= 4 ||
      !EqualsIgnoreAsciiCase(name.substr(name.size() - 4), ".lnk")) {
    return false;
  }
  const std::string folder = ParentFolder(path);
  for (const std::string& desktop : desktops) {
    if (!desktop.empty() && SamePath(folder, desktop)) return true;
  }
  return false;
}

// The lines of `bytes`, each ending in CR LF. Throws ScriptRefused.
std::vector<std::string_view> SplitLines(std::string_view bytes) {
  if (bytes.empty()) throw ScriptRefused(0, "", "the script is empty");
  std::vector<std::string_view> texts;
  for (size_t at = 0; at < bytes.size();) {
    const size_t end = bytes.find("\r\n", at);
    const std::string_view text =
        bytes.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
    if (!zip::IsValidUtf8(text)) {
      throw ScriptRefused(static_cast<int>(texts.size()) + 1, std::string(text),
                          "is not UTF-8 text");
    }
    if (end == std::string_view::npos) {
      throw ScriptRefused(static_cast<int>(texts.size()) + 1, std::string(text),
                          "does not end in CR LF");
    }
    texts.push_back(text);
    at = end + 2;
  }
  return texts;
}

// Refuses the line at `index`, which people count from 1.
Refusal RefusalOf(const std::vector<std::string_view>& texts, size_t index) {
  return Refusal(static_cast<int>(index) + 1, texts[index]);
}

// The last three lines, which every script ends with: the reg delete of the
// entry, the del of the script, the rd of the destination. The destination
// they name judges every other line. Gives the script with its destination
// and entry, and no lines yet.
UninstallScript ReadLastLines(const std::vector<std::string_view>& texts,
                              const std::vector<RawLine>& raw, const ScriptPlaces& places) {
  const size_t last = texts.size() - 1;
  const Refusal refuse_rd = RefusalOf(texts, last);
  const Refusal refuse_del = RefusalOf(texts, last - 1);
  const Refusal refuse_reg = RefusalOf(texts, last - 2);
  UninstallScript script;
  if (raw[last].command != RawLine::Command::kRd) {
    refuse_rd("is not the last line the setup writes: rd of the destination");
  }
  script.destination = raw[last].path;
  if (!SamePath(script.destination, places.own_folder) &&
      !(places.is_own_folder && places.is_own_folder(script.destination))) {
    refuse_rd("names a folder other than the uninstaller's own, \"" + places.own_folder + "\"");
  }
  if (IsDriveRoot(script.destination)) refuse_rd("names a drive's root");
  if (raw[last - 1].command != RawLine::Command::kDel ||
      raw[last - 1].path != JoinPath(script.destination, kUninstallScriptName)) {
    refuse_del("is not the line before the last that the setup writes: del of the script");
  }
  if (raw[last - 2].command != RawLine::Command::kReg) {
    refuse_reg("is not the reg delete line that comes before the script's own lines");
  }
  script.root = raw[last - 2].root;
  script.key = raw[last - 2].key;
  return script;
}

// The parts of the script before its last three lines, in the order the
// install writes them.
enum class Section { kFiles, kFolders, kShortcut };

// One line before the last three: a file or folder inside `destination`, or
// the shortcut on a desktop. `section` is where the lines before it ended; a
// line may not go back to an earlier one, and it becomes this line's.
ScriptLine ReadItemLine(std::string_view text, const RawLine& raw, const std::string& destination,
                        const std::vector<std::string>& desktops, Section& section,
                        const Refusal& refuse) {
  ScriptLine line{ScriptLineKind::kItemFile, std::string(text), raw.path, {}};
  if (raw.command == RawLine::Command::kReg) refuse("is a second reg delete line");
  std::optional<std::vector<std::string>> below = Inside(destination, raw.path, refuse);
  if (raw.command == RawLine::Command::kRd) {
    if (!below) refuse("names a folder outside \"" + destination + "\"");
    if (section == Section::kShortcut) refuse("comes after the shortcut line");
    line.kind = ScriptLineKind::kItemFolder;
    section = Section::kFolders;
  } else if (below) {
    if (below->empty()) refuse("names the destination as a file");
    if (section != Section::kFiles) refuse("comes after the folder lines");
  } else {
    if (!InADesktopFolder(raw.path, desktops)) {
      refuse("names a file outside \"" + destination +
             "\" that is no shortcut (.lnk) on a desktop");
    }
    if (section == Section::kShortcut) refuse("is a second shortcut line");
    line.kind = ScriptLineKind::kShortcut;
    section = Section::kShortcut;
  }
  if (below) line.components = std::move(*below);
  return line;
}

// Appends the last three lines, which ReadLastLines checked.
void AddLastLines(const std::vector<std::string_view>& texts, const std::vector<RawLine>& raw,
                  UninstallScript& script) {
  const size_t last = texts.size() - 1;
  script.lines.push_back(
      {ScriptLineKind::kRegistryKey, std::string(texts[last - 2]), script.key, {}});
  script.lines.push_back(
      {ScriptLineKind::kScript, std::string(texts[last - 1]), raw[last - 1].path, {}});
  script.lines.push_back(
      {ScriptLineKind::kDestination, std::string(texts[last]), raw[last].path, {}});
}

}  // namespace

ScriptRefused::ScriptRefused(int line_number, std::string line, const std::string& reason)
    : Error(line_number > 0 ? "line " + std::to_string(line_number) + " (" + line + ") " + reason
                            : reason),
      line_number_(line_number),
      line_(std::move(line)),
      reason_(reason) {}

UninstallScript ReadUninstallScript(std::string_view bytes, const ScriptPlaces& places) {
  const std::vector<std::string_view> texts = SplitLines(bytes);
  std::vector<RawLine> raw;
  for (size_t i = 0; i < texts.size(); ++i) raw.push_back(ParseLine(texts[i], RefusalOf(texts, i)));
  if (texts.size() < 3) throw ScriptRefused(0, "", "the script lacks its last three lines");

  UninstallScript script = ReadLastLines(texts, raw, places);
  Section section = Section::kFiles;
  for (size_t i = 0; i + 3 < texts.size(); ++i) {
    script.lines.push_back(ReadItemLine(texts[i], raw[i], script.destination,
                                        places.desktop_folders, section, RefusalOf(texts, i)));
  }
  AddLastLines(texts, raw, script);
  return script;
}

}  // namespace zipsetup
