// zipsetup, the publisher's command-line tool: shared declarations.
//
// Exit status: 0 success; 1 some items failed (one "failed<TAB>name<TAB>reason"
// line each on stderr), or for build: the source folder holds what a package
// cannot carry, or writing failed (nothing is written then, and an old OUTPUT
// stays as it was); 2 the package or a file named on the command line cannot
// be used, or the command line is wrong (one line on stderr naming the file
// and the problem).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zipsetup::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitItemsFailed = 1;
inline constexpr int kExitCannotOpen = 2;

struct CommandLine {
  std::string command;
  std::string password;         // the build's package password unless --password
  std::string exclude;          // extract: masks not to extract
  std::string stub;             // build: --stub, the setup program to put in front
  bool package_only = false;    // build: --package-only, a plain package without a stub
  std::string icon;             // build: --icon, an .ico file for the setup's icon
  std::string output;           // build: -o
  std::string uninstaller;      // build: --uninstaller, the uninstaller to pack
  bool no_uninstaller = false;  // build: --no-uninstaller
  std::string compression;      // build: --compression zstd|deflate|store; empty: zstd
  std::string level;            // build: --level N; empty: the compression's default
  bool help = false;            // --help or -h: the command's help instead of the command
  std::vector<std::string> operands;
  // The tool's own executable, links resolved: the kit's Setup.exe and
  // uninstall.exe are found relative to it (tools/kit.h).
  std::string executable;
};

// The whole tool: arguments without the program name, UTF-8. `executable` is
// where the tool lies (the kit's parts are found from there); the first form
// asks the system.
int Run(const std::vector<std::string>& args);
int Run(const std::vector<std::string>& args, const std::string& executable);

int CommandList(const CommandLine& cl);
int CommandExtract(const CommandLine& cl);
int CommandVerify(const CommandLine& cl);
int CommandBuild(const CommandLine& cl);
// What is wrong with build's --compression and --level, for the usage
// message; nothing when nothing is.
std::optional<std::string> CompressionProblem(const CommandLine& cl);

// Writes "zipsetup: <subject>: <problem>" as one line on stderr.
void Complain(const std::string& subject, const std::string& problem);
// Writes a warning line on stderr.
void Warn(const std::string& subject, const std::string& problem);
// Writes "failed<TAB>name<TAB>reason" as one line on stderr. Control
// characters (a tab, a line end) and bytes that are not UTF-8 are written as
// \xNN, so the line stays one line of three fields.
void ReportFailed(const std::string& name, const std::string& reason);
// `text` with control characters and bytes that are not UTF-8 written as \xNN.
std::string Printable(const std::string& text);

// Platform: whether stderr is a terminal (progress is shown only then).
bool StderrIsTerminal();

}  // namespace zipsetup::tool
