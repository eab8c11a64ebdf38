#include "install/unattended_install.h"

#include <exception>
#include <optional>

#include "build_settings.h"
#include "install/destination.h"
#include "install/earlier_install.h"
#include "install/files_in_use.h"
#include "install/interrupted_run.h"
#include "install/required_space.h"
#include "package/archive_reader.h"
#include "package/locator.h"
#include "package/manifest.h"
#include "package/product_names.h"
#include "system/file.h"
#include "system/os_basics.h"
#include "system/path.h"
#include "system/scope_exit.h"
#include "system/text.h"

namespace zipsetup {

namespace {

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

std::string SizeText(int64_t size) { return AsciiUpper(FormatSize(1, size)); }

// Reports what the extraction left undone, then lets the host see it.
class ReportingHost : public InstallHost {
 public:
  ReportingHost(UnattendedHost& host, RunReport& report) : host_(host), report_(report) {}

  void ItemProgress(const ArchiveItem& item, int percent, bool& abort) override {
    host_.ItemProgress(item, percent, abort);
  }
  void ArchiveProgress(int percent, bool& abort) override { host_.ArchiveProgress(percent, abort); }
  bool Aborting() const override { return host_.Aborting(); }
  void Extracted(const std::vector<FailedItem>& failed, AfterSteps& after) override {
    report_.Step(failed.empty() ? "Extracted: every item installed"
                                : "Extracted: " + std::to_string(failed.size()) +
                                      " items could not be installed");
    for (const FailedItem& item : failed) report_.Failed(item);
    host_.Extracted(failed, after);
  }
  void RolledBack(const std::vector<FailedItem>& failed, RollbackReason reason) override {
    report_.Step("Extracted: " + std::to_string(failed.size()) + " items could not be installed");
    for (const FailedItem& item : failed) report_.Failed(item);
    report_.Step(std::string("The install was undone: nothing was changed (") +
                 RollbackReasonText(reason) + ")");
    host_.RolledBack(failed, reason);
  }
  void Launched() override { host_.Launched(); }
  void OpenAddress(const std::string& address) override { host_.OpenAddress(address); }
  NativeWindow Owner() override { return host_.Owner(); }
  UserSteps* HandedBack() override { return host_.HandedBack(); }

 private:
  UnattendedHost& host_;
  RunReport& report_;
};

// Nobody watches a /VERYSILENT run: no progress, no cancel.
class NoWindowHost : public UnattendedHost {
 public:
  explicit NoWindowHost(const std::function<void(const std::string&)>& open_address)
      : open_address_(open_address) {}

  void ItemProgress(const ArchiveItem&, int, bool&) override {}
  void ArchiveProgress(int, bool&) override {}
  bool Aborting() const override { return false; }
  void Extracted(const std::vector<FailedItem>&, AfterSteps&) override {}
  void RolledBack(const std::vector<FailedItem>&, RollbackReason) override {}
  void OpenAddress(const std::string& address) override { open_address_(address); }
  void Installing(const std::string&, InstallJournal&) override {}

 private:
  const std::function<void(const std::string&)>& open_address_;
};

void RemoveMadeFolders(const std::vector<std::string>& created) {
  for (auto folder = created.rbegin(); folder != created.rend(); ++folder) {
    RemoveEmptyDirectory(*folder);
  }
}

void ReportAfterSteps(const AfterSteps& after, const InstallResult& result,
                      const std::string& executable, RunReport& report) {
  if (after.shortcut && executable.empty()) {
    report.Step("Desktop shortcut: none, the package names no executable");
  } else if (after.shortcut) {
    report.Step(result.shortcut_path.empty() ? "Desktop shortcut: could not be made"
                                             : "Desktop shortcut: " + result.shortcut_path);
  }
  if (after.plugin_links) {
    report.Step(result.plugin_links_started
                    ? "Plug-in links: the command that makes them was started"
                    : "Plug-in links: the command that makes them could not be started");
  }
  if (after.launch) {
    report.Step(executable.empty()
                    ? std::string("Not started: the package names no executable")
                    : (result.launched ? "Started: " : "Could not start: ") + executable);
  }
  for (const std::string& page : result.opened_pages) report.Step("Web page opened: " + page);
  if (after.uninstall_support) {
    report.Step(result.uninstall_support_written
                    ? std::string("Uninstall support: \"") + kUninstallScriptName +
                          "\" and the uninstall entry written"
                    : "Uninstall support could not be written: " + result.uninstall_support_error);
  }
}

// Whether the user is an administrator. One that cannot be told counts as a
// user without the rights: nothing is asked of them.
bool RunsAsAdministrator(SystemFacts& facts, RunReport& report) {
  try {
    return facts.IsAdministrator();
  } catch (const std::exception& error) {
    report.Step(std::string("Whether this is an administrator cannot be told: ") + error.what());
    return false;
  }
}

// The exit code for a destination the window would refuse, or offer the
// elevated restart for; nothing for one it accepts.
std::optional<ExitCode> RefuseDestination(DestinationVerdict verdict, RunReport& report) {
  if (verdict == DestinationVerdict::kInvalid) {
    report.Step("The destination folder is not valid or cannot be made");
    return ExitCode::kDestinationRefused;
  }
  if (verdict == DestinationVerdict::kOfferElevation) {
    report.Step("The destination folder can only be made with administrator rights");
    return ExitCode::kNeedsAdministrator;
  }
  return std::nullopt;
}

// Settles what an interrupted earlier run left in `destination`, before
// anything else happens there. False when it stays unsettled: a new run
// would mix with it.
bool SettleEarlierRun(const std::string& destination, RunReport& report) {
  const InterruptedRun earlier = SettleInterruptedRun(destination);
  if (const std::string text = InterruptedRunText(earlier); !text.empty()) report.Step(text);
  if (earlier.settled) return true;
  report.Step("The destination folder holds an earlier run that cannot be settled yet");
  return false;
}

// Whether the destination's drive has room for the package's files, each
// taking whole clusters of that drive. A drive whose free space cannot be
// told is given the benefit of the doubt.
bool HasRoom(const std::string& destination, const ArchiveReader& reader, SystemFolders& folders,
             RunReport& report) {
  const std::optional<int64_t> free_space = folders.FreeDiskSpace(destination);
  const int64_t required_size = RequiredSpace(reader, folders.ClusterSize(destination));
  if (!free_space) {
    report.Step("The free space of the destination's drive cannot be told; installing anyway");
  } else if (*free_space < required_size) {
    report.Step("Not enough free space: " + SizeText(required_size) + " needed, " +
                SizeText(*free_space) + " free");
    return false;
  }
  return true;
}

// Whether no file that the run would replace is held by another program,
// after waiting a little for them to be let go. Each held file is logged.
bool FilesFree(const std::string& destination, const ArchiveReader& reader,
               const std::string& exclude, SystemFolders& folders, RunReport& report) {
  const std::vector<std::string> files = FilesToReplace(destination, reader, exclude, folders);
  std::vector<HeldFile> held = folders.HeldFiles(files);
  if (held.empty()) return true;
  report.Step("Files in use; waiting up to " + std::to_string(HeldFilesWaitMs() / 1000) +
              " seconds for them to be closed");
  for (int64_t waited = 0; !held.empty() && waited < HeldFilesWaitMs();
       waited += kHeldFilesPollMs) {
    SleepMilliseconds(kHeldFilesPollMs);
    held = folders.HeldFiles(files);
  }
  if (held.empty()) return true;
  for (const std::string& line : HeldFileLines(held)) report.Step("In use: " + line);
  report.Step("Files in use: nothing was changed");
  return false;
}

// The request the options make of the package: what /CLEAN, /PORTABLE,
// /NOSHORTCUT, /NOPLUGINLINKS and /LAUNCH leave in and out.
InstallRequest UnattendedRequest(const SetupOptions& options, const UnattendedPackage& package,
                                 const std::string& destination, bool administrator,
                                 RunReport& report) {
  const std::string& title = package.base.title;
  InstallRequest request = package.base;
  request.destination = destination;
  // The box's rule: only a folder of this application is emptied.
  const std::optional<std::string> not_clean =
      WhyNotCleanFolder(destination, title, package.shell_folders,
                        FileExists(JoinPath(destination, kUninstallScriptName)));
  request.clean = options.clean && !not_clean;
  if (options.clean) {
    report.Step(request.clean ? "Emptying the destination folder first"
                              : "The destination folder is not emptied: " + *not_clean);
  }
  request.exclude = ExcludeMasks(options.portable);
  AfterSteps& after = request.after;
  after.shortcut = !options.portable && !options.no_shortcut;
  after.plugin_links = package.plugin && !options.no_plugin_links;
  if (after.plugin_links && !administrator) {
    after.plugin_links = false;
    report.Step("Plug-in links skipped: they need administrator rights");
  }
  after.launch = options.launch;
  after.web_pages = options.launch && !package.persian_keyboard;
  after.uninstall_support = !options.portable;
  request.scope = options.scope;
  if (options.scope == InstallScope::kAllUsers) report.Step("Installing for every user");
  if (options.scope == InstallScope::kCurrentUser) report.Step("Installing for this user only");
  return request;
}

// Undoes a run that `error` stopped and says so; gives `code`.
ExitCode Undone(InstallJournal& journal, const std::exception& error, ExitCode code,
                RunReport& report) {
  journal.Undo();
  report.Step(std::string("The install stopped and was undone: ") + error.what());
  return code;
}

// Extracts the package and takes the after steps, reporting each. A run
// that is cancelled or stopped by an error is undone.
ExitCode RunUnattended(InstallRequest request, bool portable, ArchiveReader& reader,
                       InstallJournal& journal, SystemServices& services, UnattendedHost& host,
                       RunReport& report) {
  const AfterSteps asked = request.after;
  const std::string executable =
      ExecutablePath(request.destination, request.exe32, request.exe64, services.IsWindows64());
  host.Installing(request.destination, journal);
  report.Step("Extracting " + std::to_string(reader.ItemCount()) + " items" +
              (portable ? " (portable)" : ""));
  ReportingHost reporting(host, report);
  InstallResult result;
  // A folder that cannot be made is the destination's fault; anything else
  // the extraction raises is the package's.
  try {
    result = RunInstall(std::move(request), reader, journal, services, reporting);
  } catch (const FileError& error) {
    return Undone(journal, error, ExitCode::kDestinationRefused, report);
  } catch (const ArchiveError& error) {
    return Undone(journal, error,
                  error.kind() == ArchiveError::Kind::kIoError ? ExitCode::kDestinationRefused
                                                               : ExitCode::kPackageDamaged,
                  report);
  } catch (const std::exception& error) {
    return Undone(journal, error, ExitCode::kPackageDamaged, report);
  }
  if (result.aborted) {
    journal.Undo();
    report.Step("Cancelled: what the run had installed was removed");
    return ExitCode::kCancelled;
  }
  switch (result.rolled_back) {
    case RollbackReason::kNone:
      break;
    case RollbackReason::kDamagedPackage:
      return ExitCode::kPackageDamaged;
    case RollbackReason::kDiskFull:
      return ExitCode::kNotEnoughSpace;
    case RollbackReason::kCannotWrite:
      return ExitCode::kFilesInUse;
  }
  if (const std::string text = LeftAsideText(result); !text.empty()) report.Step(text);
  ReportAfterSteps(asked, result, executable, report);
  // An application that cannot be removed is no success for a deployment.
  if (asked.uninstall_support && !result.uninstall_support_written) return ExitCode::kFilesInUse;
  return ExitCode::kInstalled;
}

}  // namespace

InstallRequest ManifestRequest(const Manifest& manifest) {
  InstallRequest request;
  request.title = manifest.title.value_or("");
  request.display_name = request.title;
  if (manifest.version) request.version_text = "v" + *manifest.version + " ";
  request.exe32 = manifest.exe32;
  request.exe64 = manifest.exe64;
  request.web_pages = manifest.web_pages;
  request.publisher = PublisherOf(manifest);
  return request;
}

ExitCode InstallUnattended(const SetupOptions& options, const std::string& folder_text,
                           const UnattendedPackage& package, ArchiveReader& reader,
                           SystemServices& services, UnattendedHost& host, RunReport& report) {
  const bool administrator = RunsAsAdministrator(services, report);
  DestinationCheck check = CheckDestination(folder_text, package.base.title, administrator);
  report.Step("Destination: " + check.destination);
  if (const std::optional<ExitCode> refused = RefuseDestination(check.verdict, report)) {
    return *refused;
  }
  // From here the folders made for the destination go again on every way
  // out, until the journal takes them over.
  ScopeExit remove_made([&] { RemoveMadeFolders(check.created); });
  if (!SettleEarlierRun(check.destination, report)) return ExitCode::kDestinationRefused;
  if (!HasRoom(check.destination, reader, services, report)) {
    return ExitCode::kNotEnoughSpace;
  }
  if (!FilesFree(check.destination, reader, ExcludeMasks(options.portable), services, report)) {
    return ExitCode::kFilesInUse;
  }
  std::optional<InstallJournal> journal;
  try {
    journal.emplace(check.destination, check.created, JournalDurability::kFile);
  } catch (const FileError& error) {
    report.Step(std::string("The destination folder cannot be opened: ") + error.what());
    return ExitCode::kDestinationRefused;
  }
  remove_made.release();  // the journal's Undo removes them now

  InstallRequest request =
      UnattendedRequest(options, package, check.destination, administrator, report);
  return RunUnattended(std::move(request), options.portable, reader, *journal, services, host,
                       report);
}

ExitCode InstallWithoutWindow(const std::string& program_path, const SetupOptions& options,
                              SystemServices& services, bool persian_keyboard,
                              const std::function<void(const std::string&)>& open_address,
                              RunReport& report) {
  PackageLocation location;
  try {
    location = LocatePackage(program_path);
  } catch (const FileError& error) {
    report.Step(std::string("The package cannot be read: ") + error.what());
    return ExitCode::kPackageDamaged;
  }
  if (!FileExists(location.path)) {
    report.Step("No package: no \"Setup.dat\" beside " + Quoted(program_path) +
                " and none appended to it");
    return ExitCode::kPackageDamaged;
  }
  report.Step("Package: " +
              (location.appended ? "appended to " + Quoted(program_path) : Quoted(location.path)));

  ArchiveReader reader;
  std::optional<Manifest> manifest;
  try {
    reader.SetPassword(settings::kPackagePassword);
    reader.SetFileName(location.path, location.start, location.end);
    manifest = ReadManifest(reader);
  } catch (const ArchiveError& error) {
    report.Step(std::string("The package is damaged: ") + error.what());
    return ExitCode::kPackageDamaged;
  }
  if (!manifest) {
    report.Step(std::string("The package is damaged: it holds no \"") + kManifestName + "\"");
    return ExitCode::kPackageDamaged;
  }

  UnattendedPackage package;
  package.base = ManifestRequest(*manifest);
  package.plugin = manifest->vst_plugin;
  package.shell_folders = services.ShellFolders();
  package.persian_keyboard = persian_keyboard;
  report.Step("Application: " + package.base.title +
              (manifest->version ? " " + *manifest->version : ""));
  report.Step("Publisher: " + PublisherLogText(package.base.publisher));

  const auto entries = DestinationEntries(
      package.base.title, SystemDestinationBases(services, services.IsWindows64(), program_path));
  // Without /DIR an installed copy of the title is updated where it lies.
  const std::optional<std::string> earlier =
      options.destination || options.portable
          ? std::nullopt
          : EarlierInstallFolder(package.base.title, options.scope, services, services);
  const std::string folder_text = options.destination.value_or(
      earlier.value_or(entries[options.portable ? kPortableDestinationEntry
                                                : DefaultDestinationEntry(options.scope)]));
  NoWindowHost host(open_address);
  return InstallUnattended(options, folder_text, package, reader, services, host, report);
}

}  // namespace zipsetup
