// build: a self-contained setup (the kit's Setup.exe or --stub in front of the
// package) or, with --package-only, a plain package of a folder.
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "package/manifest.h"
#include "package/pack_folder.h"
#include "package/self_contained.h"
#include "package/zip_writer.h"
#include "system/file.h"
#include "system/path.h"
#include "system/text.h"
#include "tools/build_output.h"
#include "tools/kit.h"
#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

constexpr char kCorrupted[] = "the setup would call the package corrupted";
// The uninstaller that the uninstall entry of every normal install names.
constexpr char kUninstallerName[] = "uninstall.exe";
// The setup program of the kit.
constexpr char kSetupName[] = "Setup.exe";

// The first `limit` bytes of a file. Throws FileError.
std::string ReadPrefix(const std::string& path, size_t limit) {
  File f = File::Open(path, File::Mode::kRead);
  std::string bytes(limit, '\0');
  size_t got = 0;
  while (got < limit) {
    const int64_t n = f.Read(bytes.data() + got, limit - got);
    if (n < 0) throw f.Failure();
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

// Where a manifest path ("x64\app.exe") names a file of the package.
bool NamesAFile(const std::vector<PackageEntry>& entries, std::string_view path) {
  std::string want(path);
  for (char& c : want) {
    if (c == '\\') c = '/';
  }
  while (!want.empty() && want.front() == '/') want.erase(0, 1);
  for (const PackageEntry& e : entries) {
    if (!e.folder && EqualsIgnoreAsciiCase(e.name, want)) return true;
  }
  return false;
}

// What the setup refuses in the manifest becomes a problem; what is only
// advice (an executable that is not in the folder) a warning.
void CheckManifest(const std::string& source, const SourceFolder& folder,
                   std::vector<SourceProblem>& problems) {
  // The setup reads the first top-level Info.txt in the package's order,
  // which is the entries' order.
  const PackageEntry* info = nullptr;
  for (const PackageEntry& e : folder.entries) {
    if (!e.folder && EqualsIgnoreAsciiCase(e.name, "Info.txt")) {
      info = &e;
      break;
    }
  }
  if (!info) {
    problems.push_back(
        {source, std::string("holds no Info.txt at the top level (") + kCorrupted + ")"});
    return;
  }
  Manifest m;
  try {
    m = ParseManifest(ReadPrefix(info->source_path, kManifestReadLimit));
  } catch (const FileError& e) {
    problems.push_back({info->source_path, e.what()});
    return;
  }
  if (const std::string problem = TitleProblem(m); !problem.empty()) {
    problems.push_back({info->source_path, problem + " (" + kCorrupted + ")"});
  }
  const std::pair<const char*, const std::string*> exes[] = {{"Win32", &m.exe32},
                                                             {"Win64", &m.exe64}};
  for (const auto& [key, value] : exes) {
    if (!value->empty() && !NamesAFile(folder.entries, *value)) {
      Warn(info->source_path, std::string(key) + "=" + *value + " is not a file in the folder");
    }
  }
}

// The setup program to put in front: --stub, else the kit's own; empty for a
// plain package. Complains and gives nothing when the kit has none.
std::optional<std::string> StubToUse(const CommandLine& cl) {
  if (cl.package_only) return std::string();
  if (!cl.stub.empty()) return cl.stub;
  KitPart kit = FindKitPart(KitFolders(cl.executable), kSetupName);
  if (kit.path.empty()) {
    Complain(kSetupName, "the kit's setup program is missing (looked for " +
                             PlacesLookedIn(kit.looked_in) +
                             "): give --stub SETUP_EXE, or --package-only for a plain Setup.dat");
    return std::nullopt;
  }
  return std::move(kit.path);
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

// Why the file at `path` cannot be packed as a Windows program; empty when
// it can.
std::string NotAWindowsProgram(const std::string& path) {
  try {
    if (ReadPrefix(path, 2) == "MZ") return {};
    return "is not a Windows program (it does not begin with \"MZ\")";
  } catch (const FileError& e) {
    return e.what();
  }
}

}  // namespace

int CommandBuild(const CommandLine& cl) {
  const std::string& source = cl.operands[0];
  if (!DirectoryExists(source)) {
    Complain(source, "not a folder");
    return kExitCannotOpen;
  }
  const std::optional<std::string> stub_to_use = StubToUse(cl);
  if (!stub_to_use) return kExitCannotOpen;
  const std::string& stub_path = *stub_to_use;
  std::string stub;
  if (!stub_path.empty()) {
    try {
      stub = ReadSetupStub(stub_path);
    } catch (const FileError& e) {
      Complain(stub_path, e.what());
      return kExitCannotOpen;
    }
  }
  // The uninstaller this build packs, checked to be a Windows program: none
  // with --no-uninstaller or when none is found.
  std::string uninstaller;
  std::vector<std::string> uninstaller_looked_in;
  if (!cl.no_uninstaller) {
    uninstaller =
        cl.uninstaller.empty() ? DefaultUninstaller(cl, uninstaller_looked_in) : cl.uninstaller;
  }
  if (!uninstaller.empty()) {
    const std::string problem = NotAWindowsProgram(uninstaller);
    if (!problem.empty()) {
      Complain(uninstaller, problem);
      return kExitCannotOpen;
    }
  }
  std::unique_ptr<BuildOutput> output;
  try {
    output = std::make_unique<BuildOutput>(cl.output, stub_path);
  } catch (const FileError& e) {
    Complain(cl.output, e.what());
    return kExitCannotOpen;
  }
  SourceFolder folder;
  try {
    folder = CollectFolder(source);
  } catch (const FileError& e) {
    Complain(source, e.what());
    return kExitCannotOpen;
  }
  // A package written into its own source would be packed by the next build.
  if (folder.HoldsFolder(output->FolderIdentity())) {
    Complain(cl.output, "lies inside the source folder \"" + source + "\": write it elsewhere");
    return kExitCannotOpen;
  }
  std::vector<SourceProblem> problems = std::move(folder.problems);
  CheckManifest(source, folder, problems);
  if (!problems.empty()) {
    for (const SourceProblem& p : problems) ReportFailed(p.path, p.reason);
    return kExitItemsFailed;
  }
  // The publisher's own uninstaller wins over ours.
  if (folder.HoldsTopLevel(kUninstallerName)) {
    if (!cl.uninstaller.empty()) {
      Warn(source,
           "holds its own uninstall.exe, which is packed instead of \"" + cl.uninstaller + "\"");
    }
  } else if (!uninstaller.empty()) {
    try {
      AddTopLevelFile(folder, kUninstallerName, uninstaller);
    } catch (const FileError& e) {
      Complain(uninstaller, e.what());
      return kExitCannotOpen;
    }
  } else if (!cl.no_uninstaller) {
    Warn(source, "holds no uninstall.exe and none was found (looked for " +
                     PlacesLookedIn(uninstaller_looked_in) +
                     "): installs of this package cannot be removed from the list of installed "
                     "programs (give --uninstaller FILE, or --no-uninstaller to leave it out "
                     "knowingly)");
  }

  PackageOptions options;
  options.password = cl.password;
  const bool show = StderrIsTerminal();
  if (show) {
    options.progress = [](const PackageEntry& e, size_t index, size_t count) {
      std::fprintf(stderr, "\r\x1b[Kbuilding %zu/%zu %s", index + 1, count,
                   Printable(e.name).c_str());
      std::fflush(stderr);
    };
  }
  try {
    File& out = output->Begin();
    if (!stub.empty()) WriteSetupHead(out, stub);
    WritePackageToFile(out, std::move(folder.entries), options);
    output->Commit();
  } catch (const PackEntryError& e) {
    if (show) std::fputc('\n', stderr);
    ReportFailed(e.path(), e.reason());
    return kExitItemsFailed;
  } catch (const std::exception& e) {
    if (show) std::fputc('\n', stderr);
    Complain(cl.output, e.what());
    return kExitItemsFailed;
  }
  if (show) std::fputs("\r\x1b[Kbuilt\n", stderr);
  return kExitOk;
}

}  // namespace zipsetup::tool
