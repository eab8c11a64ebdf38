// Every services role for tests, in one object as the Win32 one: answers set
// by the test, and a record of what was started, elevated, linked and written
// to the registry, in a journal shared with the fake toolkit.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "system/error.h"
#include "system/services.h"

namespace zipsetup::testing {

struct StartedProgram {
  std::string file;
  std::string parameters;
  bool show = false;
  bool wait = false;
  NativeWindow owner = 0;
  bool hands_back = false;  // an elevated restart that hands the user's steps back
};

struct WrittenValue {
  RegistryRoot root;
  std::string key;
  std::string name;
  std::string value;
};

struct WrittenDword {
  RegistryRoot root;
  std::string key;
  std::string name;
  uint32_t value;
};

class FakeServices : public SystemServices, public RemovalServices {
 public:
  explicit FakeServices(std::vector<std::string>& journal) : journal_(journal) {}

  bool IsAdministrator() override { return administrator; }
  bool IsWindows64() override { return windows64; }
  std::string SpecialFolderPath(int csidl, Create create) override {
    if (create != Create::kYes) ADD_FAILURE() << "special folders are asked for with create";
    const auto found = folders.find(csidl);
    return found == folders.end() ? std::string() : found->second;
  }

  std::vector<std::string> ShellFolders() override { return shell_folders; }
  std::string SystemProgramPath(const std::string& name) override {
    return "C:\\Windows\\system32\\" + name;
  }

  std::optional<int> RunProgram(const std::string& exe, const std::string& parameters,
                                Visibility visibility, Waiting waiting) override {
    journal_.push_back("run: " + exe);
    run.push_back(
        {exe, parameters, visibility == Visibility::kShown, waiting == Waiting::kUntilExit, 0});
    return run_status;
  }
  bool RunElevated(NativeWindow owner, const std::string& file, const std::string& parameters,
                   Visibility visibility, ProcessHandle handle) override {
    journal_.push_back("elevate: " + file + " " + parameters);
    elevated.push_back({file, parameters, visibility == Visibility::kShown,
                        handle == ProcessHandle::kRequested, owner});
    return elevation_succeeds;
  }
  bool StartElevatedRestart(NativeWindow owner, const std::string& file,
                            const std::string& parameters) override {
    journal_.push_back("elevated restart: " + file + " " + parameters);
    elevated.push_back({file, parameters, true, false, owner, true});
    return elevation_succeeds;
  }
  void ServeElevatedRestart(UserSteps&) override { journal_.push_back("serve elevated restart"); }
  bool RunAsAdministrator(NativeWindow owner, const std::string& file,
                          const std::string& parameters, Visibility visibility,
                          Waiting waiting) override {
    journal_.push_back("as administrator: " + file);
    as_administrator.push_back({file, parameters, visibility == Visibility::kShown,
                                waiting == Waiting::kUntilExit, owner});
    return true;
  }
  std::string KeyboardLanguageNames() override { return ""; }

  std::string CreateDesktopShortcut(const std::string& target, const std::string& title,
                                    bool run_as_admin, Desktop desktop) override {
    journal_.push_back("shortcut: " + title);
    shortcuts.push_back({target, title, run_as_admin, desktop});
    const int folder =
        desktop == Desktop::kCommon ? kCsidlCommonDesktopDirectory : kCsidlDesktopDirectory;
    return folders[folder] + title + ".lnk";
  }

  std::unique_ptr<RegistryWriter> NewRegistryWriter() override {
    return std::make_unique<Writer>(*this);
  }
  std::string NewGuid() override { return guid; }
  LocalDate Today() override { return today; }
  std::optional<int64_t> FreeDiskSpace(const std::string& folder) override {
    free_space_asked.push_back(folder);
    return free_space;
  }
  int64_t ClusterSize(const std::string& folder) override {
    cluster_size_asked.push_back(folder);
    return cluster_size;
  }

  std::vector<HeldFile> HeldFiles(const std::vector<std::string>& paths) override {
    ++held_files_asked;
    std::vector<HeldFile> found;
    for (const std::string& path : paths) {
      const auto holder = held.find(path);
      if (holder != held.end()) found.push_back({path, holder->second});
    }
    if (on_held_files_asked) on_held_files_asked();
    return found;
  }

  // The setup's read and the uninstaller's, alike.
  std::optional<std::map<std::string, std::string>> ReadRegistryStrings(
      RegistryRoot root, const std::string& path) override {
    const auto found = registry.find({root, path});
    if (found == registry.end()) return std::nullopt;
    return found->second;
  }
  // The keys of `registry` directly below `path`.
  std::optional<std::vector<std::string>> RegistrySubkeys(RegistryRoot root,
                                                          const std::string& path) override {
    std::vector<std::string> names;
    const std::string prefix = path + "\\";
    for (const auto& [at, strings] : registry) {
      if (at.first != root || !at.second.starts_with(prefix)) continue;
      const std::string rest = at.second.substr(prefix.size());
      if (!rest.empty() && rest.find('\\') == std::string::npos) names.push_back(rest);
    }
    if (names.empty()) return std::nullopt;
    return names;
  }
  Removal DeleteRegistryKey(RegistryRoot root, const std::string& path) override {
    journal_.push_back("delete key: " + path);
    deleted_keys.push_back({root, path});
    if (key_removal) return *key_removal;
    return registry.erase({root, path}) ? Removal::kRemoved : Removal::kMissing;
  }
  std::optional<int> RunElevatedAndWait(NativeWindow owner, const std::string& file,
                                        const std::string& parameters) override {
    journal_.push_back("elevate and wait: " + file + " " + parameters);
    elevated.push_back({file, parameters, true, true, owner});
    return elevated_status;
  }
  bool StartTemporaryCopy(const std::string& parameters) override {
    journal_.push_back("temporary copy: " + parameters);
    temporary_copies.push_back(parameters);
    return temporary_copy_starts;
  }
  bool WaitForStarter(int max_ms) override {
    journal_.push_back("wait for starter");
    starter_waits.push_back(max_ms);
    return starter_ended;
  }
  void LeaveOwnFolder() override {
    journal_.push_back("leave own folder");
    ++own_folder_leaves;
  }
  bool DeleteAtRestart(const std::string& path) override {
    journal_.push_back("delete at restart: " + path);
    restart_deletes.push_back(path);
    return restart_deletes_allowed;
  }

  std::optional<std::string> ShortcutTarget(const std::string& path) override {
    journal_.push_back("shortcut target: " + path);
    const auto found = shortcut_targets.find(path);
    if (found == shortcut_targets.end()) return std::nullopt;
    return found->second;
  }

  // Answers.
  bool administrator = false;
  bool windows64 = true;
  std::map<int, std::string> folders;
  std::vector<std::string> shell_folders;
  std::optional<int> run_status = 0;  // nothing: the program cannot start
  bool elevation_succeeds = true;
  bool open_key_fails = false;
  std::string failing_value;  // WriteString of this name throws
  std::string guid = "{01234567-89AB-CDEF-0123-456789ABCDEF}";
  LocalDate today{2025, 3, 14};
  std::optional<int64_t> free_space = int64_t{1} << 40;  // nothing: the system cannot tell
  int64_t cluster_size = kUnknownClusterSize;
  // The registry as the reader and the deleter see it: string values by key;
  // the writer adds to it.
  std::map<std::pair<RegistryRoot, std::string>, std::map<std::string, std::string>> registry;
  std::optional<Removal> key_removal;      // the answer of every key deletion, when set
  std::optional<int> elevated_status = 0;  // RunElevatedAndWait: nothing is a declined prompt
  bool temporary_copy_starts = true;
  bool starter_ended = true;
  bool restart_deletes_allowed = true;
  // Files that another program holds, by path, with the programs named.
  std::map<std::string, std::vector<std::string>> held;
  std::function<void()> on_held_files_asked;  // after each answer, e.g. to let go of a file
  // The targets of the shell links, by the link's path; a link not listed
  // cannot be read.
  std::map<std::string, std::string> shortcut_targets;

  // Records.
  std::vector<StartedProgram> run;
  std::vector<StartedProgram> elevated;
  std::vector<StartedProgram> as_administrator;
  struct Shortcut {
    std::string target;
    std::string title;
    bool run_as_admin;
    Desktop desktop = Desktop::kUser;
  };
  std::vector<Shortcut> shortcuts;
  std::vector<std::string> opened_keys;
  std::vector<WrittenValue> values;
  std::vector<WrittenDword> dwords;
  std::vector<std::string> free_space_asked;
  std::vector<std::string> cluster_size_asked;
  std::vector<std::pair<RegistryRoot, std::string>> deleted_keys;
  std::vector<std::string> temporary_copies;  // their parameters
  std::vector<int> starter_waits;
  std::vector<std::string> restart_deletes;
  int own_folder_leaves = 0;
  int held_files_asked = 0;

 private:
  class Writer : public RegistryWriter {
   public:
    explicit Writer(FakeServices& owner) : owner_(owner) {}
    void SetRoot(RegistryRoot root) override { root_ = root; }
    bool OpenKey(const std::string& path, Create create) override {
      if (create != Create::kYes) ADD_FAILURE() << "the uninstall key is opened with create";
      owner_.opened_keys.push_back(path);
      if (owner_.open_key_fails) return false;
      key_ = path;
      return true;
    }
    void WriteString(const std::string& name, const std::string& value) override {
      if (key_.empty()) ADD_FAILURE() << "value " << name << " written with no key open";
      if (name == owner_.failing_value) throw Error("cannot write value " + name);
      owner_.values.push_back({root_, key_, name, value});
      owner_.registry[{root_, key_}][name] = value;
      owner_.journal_.push_back("registry: " + name);
    }
    void WriteDword(const std::string& name, uint32_t value) override {
      if (key_.empty()) ADD_FAILURE() << "value " << name << " written with no key open";
      owner_.dwords.push_back({root_, key_, name, value});
      owner_.journal_.push_back("registry dword: " + name);
    }

   private:
    FakeServices& owner_;
    RegistryRoot root_ = RegistryRoot::kCurrentUser;
    std::string key_;
  };

  std::vector<std::string>& journal_;
};

}  // namespace zipsetup::testing
