#include "install/uninstall_run.h"

#include <memory>
#include <optional>
#include <thread>
#include <utility>

#include "install/destination.h"
#include "install/plugin_links.h"
#include "install/uninstall_script.h"
#include "package/product_names.h"
#include "system/path.h"
#include "system/text.h"

namespace zipsetup {

namespace {

enum class Outcome {
  kRemoved,
  kAbsent,   // nothing there (an earlier run removed it)
  kNotOurs,  // something the install did not make stands there, or holds on to it: it stays
  kFailed,
};

struct Attempt {
  Outcome outcome;
  Removal reason = Removal::kOther;  // why it stays: kFailed says more
  std::string kept_because = {};     // kNotOurs: why, when more is known than the kind
};

Attempt AttemptOf(Removal removal) {
  switch (removal) {
    case Removal::kRemoved:
      return {Outcome::kRemoved};
    case Removal::kMissing:
      return {Outcome::kAbsent};
    default:
      return {Outcome::kFailed, removal};
  }
}

// The file (or a link in its place, as a link) `name` in `folder`.
Attempt RemoveFileEntry(const Folder& folder, const std::string& name) {
  switch (folder.KindOf(name)) {
    case EntryKind::kMissing:
      return {Outcome::kAbsent};
    case EntryKind::kFile:
    case EntryKind::kLink:
      return AttemptOf(folder.RemoveFile(name));
    case EntryKind::kFolder:
    case EntryKind::kOther:
      break;
  }
  return {Outcome::kNotOurs};
}

// The empty folder `name` in `folder`; a link in its place goes as a link.
Attempt RemoveFolderEntry(const Folder& folder, const std::string& name) {
  switch (folder.KindOf(name)) {
    case EntryKind::kMissing:
      return {Outcome::kAbsent};
    case EntryKind::kFolder: {
      const Removal removal = folder.RemoveEmptyFolder(name);
      // What still lies in it is not ours, or is listed on its own.
      if (removal == Removal::kNotEmpty) return {Outcome::kNotOurs};
      return AttemptOf(removal);
    }
    case EntryKind::kLink:
      return RemoveFileEntry(folder, name);
    case EntryKind::kFile:
    case EntryKind::kOther:
      break;
  }
  return {Outcome::kNotOurs};
}

// Runs `act` in the folder that holds the last of `components` below `base`,
// each level opened without following links. A level that is missing means
// the entry is gone; one that is no real folder (a link, a file) means
// nothing of ours can lie behind it.
template <typename Act>
Attempt AtParent(const Folder& base, const std::vector<std::string>& components, Act act) {
  Folder opened;
  const Folder* at = &base;
  for (size_t i = 0; i + 1 < components.size(); ++i) {
    switch (at->KindOf(components[i])) {
      case EntryKind::kMissing:
        return {Outcome::kAbsent};
      case EntryKind::kFolder:
        break;
      default:
        return {Outcome::kNotOurs};
    }
    try {
      Folder next = at->OpenFolder(components[i]);
      opened = std::move(next);
      at = &opened;
    } catch (const LinkInTheWayError&) {
      return {Outcome::kNotOurs};
    } catch (const FileError&) {
      return {Outcome::kFailed, Removal::kOther};
    }
  }
  return act(*at, components.back());
}

// One thing to remove: what it is called and how it is tried.
struct Task {
  const ScriptLine* line = nullptr;  // null for a plug-in link
  std::string path;
  std::function<Attempt()> attempt;
  Attempt last{Outcome::kAbsent};
};

// Tries every task; those in use again, every `timing.retry_every`, until
// they go or `timing.retry_for` has passed.
void RunTasks(std::vector<Task>& tasks, const RemovalTiming& timing) {
  for (Task& task : tasks) task.last = task.attempt();
  const auto in_use = [](const Task& task) {
    return task.last.outcome == Outcome::kFailed && task.last.reason == Removal::kInUse;
  };
  const auto deadline = std::chrono::steady_clock::now() + timing.retry_for;
  for (;;) {
    bool waiting = false;
    for (const Task& task : tasks) waiting = waiting || in_use(task);
    if (!waiting || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(timing.retry_every);
    for (Task& task : tasks) {
      if (in_use(task)) task.last = task.attempt();
    }
  }
}

// Each plug-in folder that exists as a real folder, held open, with its path.
std::vector<std::pair<std::shared_ptr<Folder>, std::string>> PluginFolders(
    SystemServices& services) {
  std::vector<std::pair<std::shared_ptr<Folder>, std::string>> folders;
  const std::string program_files = NativeProgramFiles(
      services.SpecialFolderPath(kCsidlProgramFiles, Create::kYes), services.IsWindows64());
  if (program_files.empty()) return folders;
  Folder base;
  try {
    base = Folder::Open(program_files);
  } catch (const FileError&) {
    return folders;
  }
  for (const char* relative : kPluginFolders) {
    auto parts = SafeRelativeComponents(relative);
    // Not make_shared: without run-time type information it brings the
    // library's shared-pointer support code (about 3 KB) into the uninstaller.
    std::shared_ptr<Folder> folder(new Folder());
    const Folder* at = &base;
    bool reached = true;
    for (const std::string_view part : *parts) {
      try {
        if (at->KindOf(part) != EntryKind::kFolder) {
          reached = false;
          break;
        }
        Folder next = at->OpenFolder(part);
        *folder = std::move(next);
        at = folder.get();
      } catch (const FileError&) {
        reached = false;
        break;
      }
    }
    if (reached) folders.emplace_back(std::move(folder), JoinPath(program_files, relative));
  }
  return folders;
}

// Whether `name` in `folder` is a link to `destination`.
bool IsLinkTo(const Folder& folder, const std::string& name, const std::string& destination) {
  if (folder.KindOf(name) != EntryKind::kLink) return false;
  const std::optional<std::string> target = folder.LinkTarget(name);
  return target && SamePath(*target, destination);
}

// Whether `path` is `folder` or lies below it, as text.
bool IsWithin(const std::string& path, const std::string& folder) {
  for (std::string at = path; !at.empty();) {
    if (SamePath(at, folder)) return true;
    std::string parent = ParentFolder(at);
    if (parent.size() >= at.size()) break;  // a root
    at = std::move(parent);
  }
  return false;
}

// The desktop shortcut at `path`, when it points into `destination`; a
// desktop that cannot be opened holds none. Two installs of one title in two
// folders write one shortcut name: the later install's shortcut is not ours
// to take, nor is one whose target cannot be told.
Attempt RemoveShortcut(const std::string& path, const std::string& destination,
                       RemovalServices& removal) {
  Folder desktop;
  try {
    desktop = Folder::Open(ParentFolder(path));
  } catch (const FileError&) {
    return {Outcome::kAbsent};
  }
  const std::string name(LastComponent(path));
  const EntryKind kind = desktop.KindOf(name);
  if (kind == EntryKind::kFile || kind == EntryKind::kLink) {
    const std::optional<std::string> target = removal.ShortcutTarget(path);
    if (!target) {
      return {Outcome::kNotOurs, Removal::kOther, "its target cannot be read"};
    }
    if (!IsWithin(*target, destination)) {
      return {Outcome::kNotOurs, Removal::kOther,
              "it points at " + *target + ", outside " + destination};
    }
  }
  return RemoveFileEntry(desktop, name);
}

bool IsOwnFile(const ScriptLine& line, const std::string& own_name) {
  return line.kind == ScriptLineKind::kItemFile && line.components.size() == 1 &&
         EqualsIgnoreAsciiCase(line.components[0], own_name);
}

// What a removal removes, in two batches: the files (the shortcut and the
// plug-in links among them) go first, so that the folders are empty after.
struct RemovalPlan {
  std::vector<Task> files;
  std::vector<Task> folders;
};

// The files, folders and shortcut the script lists.
void AddScriptTasks(const RemovalRequest& request, const Folder& destination,
                    RemovalServices& removal, RemovalPlan& plan) {
  for (const ScriptLine& line : request.script->lines) {
    switch (line.kind) {
      case ScriptLineKind::kItemFile:
        // The uninstaller itself is running: its file goes once it has ended.
        if (IsOwnFile(line, request.own_name)) break;
        plan.files.push_back({&line, line.path, [&destination, &line] {
                                return AtParent(destination, line.components, RemoveFileEntry);
                              }});
        break;
      case ScriptLineKind::kItemFolder:
        // The destination itself goes last, after the uninstaller.
        if (line.components.empty()) break;
        plan.folders.push_back({&line, line.path, [&destination, &line] {
                                  return AtParent(destination, line.components, RemoveFolderEntry);
                                }});
        break;
      case ScriptLineKind::kShortcut:
        plan.files.push_back({&line, line.path, [&line, &request, &removal] {
                                return RemoveShortcut(line.path, request.script->destination,
                                                      removal);
                              }});
        break;
      case ScriptLineKind::kRegistryKey:
      case ScriptLineKind::kScript:
      case ScriptLineKind::kDestination:
        break;
    }
  }
}

// The plug-in links of the title that point at the destination. The script
// does not list them: the install had a command make them.
void AddPluginLinkTasks(const RemovalRequest& request, SystemServices& services,
                        RemovalPlan& plan) {
  if (!IsSafeComponent(request.title)) return;
  const UninstallScript& script = *request.script;
  for (const auto& [folder, path] : PluginFolders(services)) {
    if (!IsLinkTo(*folder, request.title, script.destination)) continue;
    plan.files.push_back(
        {nullptr, JoinPath(path, request.title), [folder = folder, &request, &script]() -> Attempt {
           // Asked again each time: only a link to us is ours.
           if (!IsLinkTo(*folder, request.title, script.destination)) {
             return {Outcome::kNotOurs};
           }
           return RemoveFileEntry(*folder, request.title);
         }});
  }
}

// Logs how `task` ended. What failed is a leftover; its line, and the line of
// a folder that still holds something, stay in the script for the next run.
void RecordOutcome(const Task& task, RunLog& log, RemovalResult& result,
                   std::vector<const ScriptLine*>& kept_lines) {
  switch (task.last.outcome) {
    case Outcome::kRemoved:
      log.Line("removed " + task.path);
      break;
    case Outcome::kAbsent:
      break;
    case Outcome::kNotOurs:
      log.Line("kept " + task.path + ": " +
               (task.last.kept_because.empty() ? "not installed, or holds what was not installed"
                                               : task.last.kept_because));
      if (task.line && task.line->kind == ScriptLineKind::kItemFolder) {
        kept_lines.push_back(task.line);
      }
      break;
    case Outcome::kFailed:
      log.Line("could not remove " + task.path + " (" + RemovalText(task.last.reason) + ")");
      result.leftovers.push_back({task.path, task.last.reason});
      if (task.line) kept_lines.push_back(task.line);
      break;
  }
}

// Leaves the uninstaller's own file, and the destination, to the copy that
// removes them once the uninstaller has ended.
void HandOver(const RemovalRequest& request, RunLog& log, RemovalResult& result) {
  if (request.hand_over()) return;
  const std::string own = JoinPath(request.script->destination, request.own_name);
  log.Line("could not start the copy that removes " + own + " once the uninstaller has ended");
  result.leftovers.push_back({own, Removal::kOther});
}

// The uninstall entry in the list of installed programs.
void RemoveEntry(const UninstallScript& script, RemovalServices& removal, RunLog& log,
                 RemovalResult& result) {
  const std::string key = RegistryRootName(script.root) + script.key;
  switch (const Removal removed = removal.DeleteRegistryKey(script.root, script.key)) {
    case Removal::kRemoved:
      log.Line("removed the registry entry " + key);
      break;
    case Removal::kMissing:
      break;
    case Removal::kDenied:
      log.Line("could not remove the registry entry " + key + " (access denied)");
      result.leftovers.push_back({key, removed});
      break;
    default:
      log.Line("could not remove the registry entry " + key);
      result.leftovers.push_back({key, Removal::kOther});
      break;
  }
}

// The uninstall script in the destination.
void RemoveScript(const Folder& destination, RunLog& log, RemovalResult& result) {
  const Attempt removed = RemoveFileEntry(destination, kUninstallScriptName);
  if (removed.outcome == Outcome::kFailed || removed.outcome == Outcome::kNotOurs) {
    const std::string path = destination.PathOf(kUninstallScriptName);
    log.Line("could not remove " + path);
    result.leftovers.push_back({path, removed.reason});
  }
}

// Writes the script anew with the lines that find what is left: the
// uninstaller itself, the entry that offers the next run, the script's own
// lines and `kept_lines`.
void ListWhatIsLeft(const RemovalRequest& request, const Folder& destination,
                    const std::vector<const ScriptLine*>& kept_lines, RunLog& log) {
  std::vector<std::string> lines;
  for (const ScriptLine& line : request.script->lines) {
    bool keep = IsOwnFile(line, request.own_name) || line.kind == ScriptLineKind::kRegistryKey ||
                line.kind == ScriptLineKind::kScript || line.kind == ScriptLineKind::kDestination;
    for (const ScriptLine* kept : kept_lines) keep = keep || kept == &line;
    if (keep) lines.push_back(line.text);
  }
  try {
    ReplaceFile(destination, kUninstallScriptName, UninstallScriptText(lines));
    log.Line("the uninstall script now lists what is left");
  } catch (const FileError& error) {
    log.Line(std::string("could not write the uninstall script anew: ") + error.what());
  }
}

// Whether the destination holds more than the uninstaller's own file, which
// goes with the copy. A destination that cannot be listed counts as holding
// more: it must not be removed blindly.
bool HoldsMoreThanUninstaller(const Folder& destination, const std::string& own_name) {
  bool others = false;
  try {
    for (const std::string& name : destination.List()) {
      if (!EqualsIgnoreAsciiCase(name, own_name)) others = true;
    }
  } catch (const FileError&) {
    others = true;
  }
  return others;
}

}  // namespace

EntryFacts ReadUninstallEntry(RemovalServices& removal, const UninstallScript& script) {
  EntryFacts facts;
  const auto values = removal.ReadRegistryStrings(script.root, script.key);
  if (!values) return facts;
  facts.exists = true;
  const auto location = values->find("InstallLocation");
  facts.ours = location != values->end() && SamePath(location->second, script.destination);
  const auto name = values->find("DisplayName");
  if (name != values->end()) facts.display_name = name->second;
  return facts;
}

std::vector<std::string> PluginLinksOf(SystemServices& services, const std::string& destination,
                                       const std::string& title) {
  std::vector<std::string> links;
  if (!IsSafeComponent(title)) return links;
  for (const auto& [folder, path] : PluginFolders(services)) {
    if (IsLinkTo(*folder, title, destination)) links.push_back(JoinPath(path, title));
  }
  return links;
}

std::string RemovalText(Removal removal) {
  switch (removal) {
    case Removal::kInUse:
      return "in use";
    case Removal::kDenied:
      return "access denied";
    case Removal::kNotEmpty:
      return "not empty";
    case Removal::kNotHeld:
      return "a link that cannot be removed as itself here";
    case Removal::kWrongKind:
      return "changed while being removed";
    case Removal::kMissing:
      return "missing";
    case Removal::kRemoved:
    case Removal::kOther:
      break;
  }
  return "cannot be removed";
}

RemovalResult RemoveInstallation(const RemovalRequest& request, SystemServices& system,
                                 RemovalServices& removal, RunLog& log,
                                 const RemovalTiming& timing) {
  const UninstallScript& script = *request.script;
  const Folder destination = Folder::Open(script.destination);

  RemovalPlan plan;
  AddScriptTasks(request, destination, removal, plan);
  AddPluginLinkTasks(request, system, plan);

  RemovalResult result;
  std::vector<const ScriptLine*> kept_lines;
  for (std::vector<Task>* batch : {&plan.files, &plan.folders}) {
    RunTasks(*batch, timing);
    for (const Task& task : *batch) RecordOutcome(task, log, result, kept_lines);
  }

  // The uninstaller, the entry and the script are what the next run needs to
  // finish the job: each goes only when everything before it has gone.
  if (result.leftovers.empty()) HandOver(request, log, result);
  if (result.leftovers.empty()) RemoveEntry(script, removal, log, result);
  if (result.leftovers.empty()) RemoveScript(destination, log, result);
  if (!result.leftovers.empty()) {
    ListWhatIsLeft(request, destination, kept_lines, log);
    return result;
  }
  result.destination_kept = HoldsMoreThanUninstaller(destination, request.own_name);
  if (result.destination_kept) {
    log.Line("kept " + script.destination + ": it holds what was not installed");
  }
  return result;
}

}  // namespace zipsetup
