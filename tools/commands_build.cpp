// build: a self-contained setup (the kit's Setup.exe or --stub in front of the
// package, with the publisher's name, icon and version) or, with
// --package-only, a plain package of a folder.
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "package/manifest.h"
#include "package/pack_folder.h"
#include "package/product_names.h"
#include "package/self_contained.h"
#include "package/zip_writer.h"
#include "system/file.h"
#include "system/path.h"
#include "system/text.h"
#include "tools/build_branding.h"
#include "tools/build_compression.h"
#include "tools/build_output.h"
#include "tools/kit.h"
#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

constexpr char kCorrupted[] = "the setup would call the package corrupted";
// The uninstaller that the uninstall entry of every normal install names.
// The setup program of the kit.
constexpr char kSetupName[] = "Setup.exe";

// Why a build stops, told once by CommandBuild and given as its exit status:
// a line "zipsetup: <subject>: <problem>", or a "failed" line for each item
// that the package cannot carry.
struct Refusal {
  Refusal(std::string at, std::string what, int status = kExitCannotOpen)
      : subject(std::move(at)), problem(std::move(what)), exit(status) {}
  explicit Refusal(std::vector<SourceProblem> items)
      : exit(kExitItemsFailed), failed(std::move(items)) {}

  std::string subject;
  std::string problem;
  int exit;
  std::vector<SourceProblem> failed;  // told instead of the line when not empty
};

// Everything a build writes, resolved and checked before the output is begun.
struct BuildPlan {
  std::string stub;       // the setup program's bytes; empty for a plain package
  std::string stub_path;  // where they come from; empty for a plain package
  std::unique_ptr<BuildOutput> output;
  SourceFolder folder;  // the entries to pack, the uninstaller among them
  Manifest manifest;    // as the setup will read it
};

// The first `limit` bytes of a file. Throws FileError.
std::string ReadPrefix(const std::string& path, size_t limit) {
  File f = File::Open(path, File::Mode::kRead);
  std::string bytes(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    const size_t n = f.Read(bytes.data() + got, limit - got).ValueOrThrow();
    if (n == 0) break;
    got += n;
  }
  bytes.resize(got);
  return bytes;
}

bool IsWebAddress(std::string_view address) {
  const std::string upper = AsciiUpper(address);
  return upper.starts_with("HTTP://") || upper.starts_with("HTTPS://");
}

// Advice on lines the setup reads otherwise than the publisher may think.
void WarnAboutManifest(const std::string& path, const Manifest& m) {
  for (const std::string& key : m.unknown_keys) {
    Warn(path, "unknown key \"" + key + "\": the setup ignores the line (see zipsetup help build)");
  }
  if (!m.version) Warn(path, "no Version line: the window and the uninstall entry show none");
  for (const std::string& page : m.web_pages) {
    if (!IsWebAddress(page)) {
      Warn(path,
           "WebPage=" + page + " is no http:// or https:// address: the setup never opens it");
    }
  }
  const std::pair<const char*, const std::string*> exes[] = {{"Win32", &m.exe32},
                                                             {"Win64", &m.exe64}};
  for (const auto& [key, value] : exes) {
    if (value->find('/') != std::string::npos) {
      Warn(path, std::string(key) + "=" + *value + " uses \"/\": the setup reads it as \"" +
                     ReplaceAllText(*value, "/", "\\", true) + "\"");
    }
  }
}

// What the setup refuses in the manifest becomes a problem; what is only
// advice (an executable that is not in the folder) a warning. The manifest
// as read; an empty one when it cannot be (there is a problem then).
Manifest CheckManifest(const std::string& source, const SourceFolder& folder,
                       std::vector<SourceProblem>& problems) {
  // The setup reads the first top-level Info.txt in the package's order,
  // which is the entries' order.
  const PackageEntry* info = nullptr;
  for (const PackageEntry& e : folder.entries) {
    if (!e.folder && EqualsIgnoreAsciiCase(e.name, kManifestName)) {
      info = &e;
      break;
    }
  }
  if (!info) {
    problems.push_back({source, std::string("holds no ") + kManifestName + " at the top level (" +
                                    kCorrupted + ")"});
    return {};
  }
  std::string bytes;
  try {
    bytes = ReadPrefix(info->source_path, kManifestReadLimit);
  } catch (const FileError& e) {
    problems.push_back({info->source_path, e.what()});
    return {};
  }
  if (const std::optional<std::string> problem = EncodingProblem(bytes)) {
    problems.push_back({info->source_path, *problem});
    return {};
  }
  const Manifest m = ParseManifest(bytes);
  if (const std::optional<std::string> problem = TitleProblem(m)) {
    problems.push_back({info->source_path, *problem + " (" + kCorrupted + ")"});
  }
  WarnAboutManifest(info->source_path, m);
  const std::pair<const char*, const std::string*> exes[] = {{"Win32", &m.exe32},
                                                             {"Win64", &m.exe64}};
  // Either one serves both widths when the other is not given.
  bool any = false;
  std::string named;
  for (const auto& [key, value] : exes) {
    if (EntryForManifestPath(folder.entries, *value)) any = true;
    if (!value->empty()) named += std::string(named.empty() ? "" : ", ") + key + "=" + *value;
  }
  if (!any) {
    Warn(info->source_path, "neither Win32 nor Win64 names a file in the folder" +
                                (named.empty() ? std::string() : " (" + named + ")") +
                                ": installs make no working shortcut and start nothing");
    return m;
  }
  for (const auto& [key, value] : exes) {
    if (!value->empty() && !EntryForManifestPath(folder.entries, *value)) {
      Warn(info->source_path, std::string(key) + "=" + *value + " is not a file in the folder");
    }
  }
  return m;
}

// The setup program to put in front: --stub, else the kit's own; empty for a
// plain package. Throws Refusal when the kit has none.
std::string StubToUse(const CommandLine& cl) {
  if (cl.package_only) return std::string();
  if (!cl.stub.empty()) return cl.stub;
  KitPart kit = FindKitPart(KitFolders(cl.executable), kSetupName);
  if (kit.path.empty()) {
    throw Refusal(kSetupName,
                  "the kit's setup program is missing (looked for " +
                      PlacesLookedIn(kit.looked_in) +
                      "): give --stub SETUP_EXE, or --package-only for a plain Setup.dat");
  }
  return std::move(kit.path);
}

// The bytes of the setup program at `path`; none for a plain package (an
// empty path). Throws Refusal.
std::string ReadStub(const std::string& path) {
  if (path.empty()) return {};
  try {
    return ReadSetupStub(path);
  } catch (const FileError& e) {
    throw Refusal(path, e.what());
  }
}

// The uninstaller to pack when no --uninstaller is given: the one the build
// of ZipSetup puts beside the setup program given with --stub, else the
// kit's. `looked_in` gets every path tried; empty when there is none.
std::string DefaultUninstaller(const CommandLine& cl, std::vector<std::string>& looked_in) {
  if (!cl.stub.empty()) {
    looked_in.push_back(std::string(PathFolder(cl.stub)) + kUninstallerName);
    if (FileExists(looked_in.back())) return looked_in.back();
  }
  KitPart kit = FindKitPart(KitFolders(cl.executable), kUninstallerName);
  looked_in.insert(looked_in.end(), kit.looked_in.begin(), kit.looked_in.end());
  return kit.path;
}

// Why the file at `path` cannot be packed as a Windows program; nothing when
// it can.
std::optional<std::string> NotAWindowsProgram(const std::string& path) {
  try {
    if (ReadPrefix(path, 2) == "MZ") return std::nullopt;
    return "is not a Windows program (it does not begin with \"MZ\")";
  } catch (const FileError& e) {
    return e.what();
  }
}

// The uninstaller this build packs, and every path it was looked for at.
struct UninstallerChoice {
  std::string path;  // empty with --no-uninstaller, or when none is found
  std::vector<std::string> looked_in;
};

// --uninstaller, else the default one, checked to be a Windows program.
// Throws Refusal.
UninstallerChoice UninstallerToPack(const CommandLine& cl) {
  UninstallerChoice choice;
  if (cl.no_uninstaller) return choice;
  choice.path = cl.uninstaller.empty() ? DefaultUninstaller(cl, choice.looked_in) : cl.uninstaller;
  if (!choice.path.empty()) {
    if (std::optional<std::string> problem = NotAWindowsProgram(choice.path)) {
      throw Refusal(choice.path, std::move(*problem));
    }
  }
  return choice;
}

// Where the build goes, checked before anything is built. Throws Refusal.
std::unique_ptr<BuildOutput> OpenOutput(const std::string& output, const std::string& stub_path) {
  try {
    return std::make_unique<BuildOutput>(output, stub_path);
  } catch (const FileError& e) {
    throw Refusal(output, e.what());
  }
}

// The source folder's entries. Throws Refusal when it cannot be read, or
// when it holds the output: a package written into its own source would be
// packed by the next build.
SourceFolder CollectSource(const std::string& source, const std::string& output_path,
                           const BuildOutput& output) {
  SourceFolder folder;
  try {
    folder = CollectFolder(source);
  } catch (const FileError& e) {
    throw Refusal(source, e.what());
  }
  if (folder.HoldsFolder(output.FolderIdentity())) {
    throw Refusal(output_path,
                  "lies inside the source folder \"" + source + "\": write it elsewhere");
  }
  return folder;
}

// Refuses, with every one of them, the items that the package cannot carry
// and a manifest that the setup would refuse. The manifest, when neither.
Manifest CheckSource(const std::string& source, SourceFolder& folder) {
  std::vector<SourceProblem> problems = std::move(folder.problems);
  Manifest manifest = CheckManifest(source, folder, problems);
  if (!problems.empty()) throw Refusal(std::move(problems));
  return manifest;
}

// The setup program with the publisher's name, icon and version; nothing to
// do for a plain package. Throws Refusal.
std::string BrandStub(const CommandLine& cl, const std::string& stub_path, std::string_view stub,
                      const Manifest& manifest, const SourceFolder& folder) {
  if (stub.empty()) return {};
  try {
    return BrandSetupProgram(stub, stub_path, cl.icon, manifest, folder.entries,
                             settings::kPublisher);
  } catch (const BrandingError& e) {
    throw Refusal(e.subject(), e.what());
  }
}

// Puts the uninstaller into the package, unless the publisher's own is there
// already (it wins over ours). Throws Refusal when it cannot be read.
void AddUninstaller(const CommandLine& cl, const UninstallerChoice& uninstaller,
                    SourceFolder& folder) {
  const std::string& source = cl.operands[0];
  if (folder.HoldsTopLevel(kUninstallerName)) {
    if (!cl.uninstaller.empty()) {
      Warn(source, std::string("holds its own ") + kUninstallerName +
                       ", which is packed instead of \"" + cl.uninstaller + "\"");
    }
  } else if (!uninstaller.path.empty()) {
    try {
      AddTopLevelFile(folder, kUninstallerName, uninstaller.path);
    } catch (const FileError& e) {
      throw Refusal(uninstaller.path, e.what());
    }
  } else if (!cl.no_uninstaller) {
    Warn(source, std::string("holds no ") + kUninstallerName + " and none was found (looked for " +
                     PlacesLookedIn(uninstaller.looked_in) +
                     "): installs of this package cannot be removed from the list of installed "
                     "programs (give --uninstaller FILE, or --no-uninstaller to leave it out "
                     "knowingly)");
  }
}

// Resolves and checks everything the build needs before anything is
// written. Throws Refusal at the first problem.
BuildPlan PlanBuild(const CommandLine& cl) {
  const std::string& source = cl.operands[0];
  if (!DirectoryExists(source)) throw Refusal(source, "not a folder");
  BuildPlan plan;
  plan.stub_path = StubToUse(cl);
  plan.stub = ReadStub(plan.stub_path);
  const UninstallerChoice uninstaller = UninstallerToPack(cl);
  plan.output = OpenOutput(cl.output, plan.stub_path);
  plan.folder = CollectSource(source, cl.output, *plan.output);
  plan.manifest = CheckSource(source, plan.folder);
  plan.stub = BrandStub(cl, plan.stub_path, plan.stub, plan.manifest, plan.folder);
  AddUninstaller(cl, uninstaller, plan.folder);
  return plan;
}

void ShowProgress(const PackageEntry& e, size_t index, size_t count) {
  std::fprintf(stderr, "\r\x1b[Kbuilding %zu/%zu %s", index + 1, count, Printable(e.name).c_str());
  std::fflush(stderr);
}

// Writes the plan to a new file and puts it in place of the output; progress
// shows on a terminal only. Throws Refusal; the new file goes with the plan.
void WriteBuild(const CommandLine& cl, BuildPlan& plan) {
  PackageOptions options;
  options.password = cl.password;
  ApplyCompression(cl, options);
  const bool show = StderrIsTerminal();
  PackageFacts facts;
  facts.self_contained = !plan.stub.empty();
  facts.stub = plan.stub_path;
  facts.manifest = std::move(plan.manifest);
  if (show) options.progress = ShowProgress;
  try {
    File& out = plan.output->Begin();
    if (!plan.stub.empty()) WriteSetupHead(out, plan.stub);
    facts.package = WritePackageToFile(out, std::move(plan.folder.entries), options);
    facts.file_bytes = static_cast<uint64_t>(out.Size().ValueOrThrow());
    plan.output->Commit();
  } catch (const PackEntryError& e) {
    if (show) std::fputc('\n', stderr);  // ends the progress line
    throw Refusal(std::vector<SourceProblem>{{e.path(), e.reason()}});
  } catch (const std::exception& e) {
    if (show) std::fputc('\n', stderr);
    throw Refusal(cl.output, e.what(), kExitItemsFailed);
  }
  if (show) std::fputs("\r\x1b[K", stderr);
  std::fputs(BuildSummary(cl.output, facts, options).c_str(), stdout);
  std::fflush(stdout);
}

}  // namespace

int CommandBuild(const CommandLine& cl) {
  // Outside the try, so that a half-written file goes only once the refusal
  // has been told.
  BuildPlan plan;
  try {
    plan = PlanBuild(cl);
    WriteBuild(cl, plan);
  } catch (const Refusal& refusal) {
    if (refusal.failed.empty()) Complain(refusal.subject, refusal.problem);
    for (const SourceProblem& p : refusal.failed) ReportFailed(p.path, p.reason);
    return refusal.exit;
  }
  return kExitOk;
}

}  // namespace zipsetup::tool
