// The command line of zipsetup: options, operands and dispatch.
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "build_settings.h"
#include "package/zip_names.h"
#include "system/os_basics.h"
#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

constexpr char kUsage[] =
    "usage: zipsetup list    [--password PW] PACKAGE\n"
    "       zipsetup extract [--password PW] [--exclude MASKS] PACKAGE DEST\n"
    "       zipsetup verify  [--password PW] PACKAGE\n"
    "       zipsetup build   [--password PW] [--stub SETUP_EXE | --package-only]\n"
    "                        [--icon ICON_FILE] [--uninstaller UNINSTALL_EXE | --no-uninstaller]\n"
    "                        [--compression zstd|deflate|store] [--level N] SOURCE_DIR -o OUTPUT\n"
    "       zipsetup --version\n";

int Usage(const std::string& problem) {
  Complain("command line", problem + " (run \"zipsetup --help\" for usage)");
  return kExitCannotOpen;
}

// An option that takes a value, and where the value goes. One not `allowed`
// belongs to another command.
struct Option {
  std::string_view name;
  std::string* value;
  bool allowed;
};

// The option among `options` that `arg` names, as "NAME" or "NAME=VALUE" (the
// value then goes to `value`); null when none does.
const Option* MatchOption(std::span<const Option> options, const std::string& arg,
                          std::optional<std::string>& value) {
  for (const Option& o : options) {
    if (arg == o.name) return &o;
    if (arg.size() > o.name.size() && arg.compare(0, o.name.size(), o.name) == 0 &&
        arg[o.name.size()] == '=') {
      value = arg.substr(o.name.size() + 1);
      return &o;
    }
  }
  return nullptr;
}

// Reads the options and operands after the command into `cl`. What is wrong
// with them, for Usage; nothing when nothing is.
std::optional<std::string> ReadArguments(const std::vector<std::string>& args, CommandLine& cl) {
  const bool build = cl.command == "build", extract = cl.command == "extract";
  const Option options[] = {
      {"--password", &cl.password, true}, {"--exclude", &cl.exclude, extract},
      {"--stub", &cl.stub, build},        {"--uninstaller", &cl.uninstaller, build},
      {"--icon", &cl.icon, build},        {"-o", &cl.output, build},
      {"--output", &cl.output, build},    {"--compression", &cl.compression, build},
      {"--level", &cl.level, build}};
  bool operands_only = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (operands_only || a.size() < 2 || a[0] != '-') {
      cl.operands.push_back(a);
    } else if (a == "--") {
      operands_only = true;
    } else if (a == "--no-uninstaller" && build) {
      cl.no_uninstaller = true;
    } else if (a == "--package-only" && build) {
      cl.package_only = true;
    } else {
      std::optional<std::string> value;
      const Option* match = MatchOption(options, a, value);
      if (!match || !match->allowed) return "unknown option \"" + a + "\" for " + cl.command;
      if (!value) {
        if (i + 1 >= args.size()) return "option \"" + a + "\" needs a value";
        value = args[++i];
      }
      *match->value = std::move(*value);
    }
  }
  return std::nullopt;
}

struct Command {
  std::string_view name;
  size_t operands;
  int (*run)(const CommandLine&);
};

constexpr Command kCommands[] = {{"list", 1, CommandList},
                                 {"extract", 2, CommandExtract},
                                 {"verify", 1, CommandVerify},
                                 {"build", 1, CommandBuild}};

// What `cl` lacks for `command`, or combines wrongly, for Usage; nothing
// when nothing.
std::optional<std::string> CommandProblem(const Command& command, const CommandLine& cl) {
  if (cl.operands.size() != command.operands) {
    return cl.command + " takes " + std::to_string(command.operands) + " operand(s), not " +
           std::to_string(cl.operands.size());
  }
  if (cl.command == "build" && cl.output.empty()) return "build needs -o OUTPUT";
  if (cl.no_uninstaller && !cl.uninstaller.empty()) {
    return "--uninstaller and --no-uninstaller exclude each other";
  }
  if (cl.package_only && !cl.stub.empty()) return "--stub and --package-only exclude each other";
  if (cl.package_only && !cl.icon.empty()) {
    return "--icon and --package-only exclude each other: a plain package has no setup program";
  }
  if (cl.command == "build") return CompressionProblem(cl);
  return std::nullopt;
}

}  // namespace

void Complain(const std::string& subject, const std::string& problem) {
  std::fprintf(stderr, "zipsetup: %s: %s\n", subject.c_str(), problem.c_str());
  std::fflush(stderr);
}

void Warn(const std::string& subject, const std::string& problem) {
  std::fprintf(stderr, "zipsetup: warning: %s: %s\n", subject.c_str(), problem.c_str());
  std::fflush(stderr);
}

std::string Printable(const std::string& text) {
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    if (i + length > text.size()) length = 1;
    const std::string_view sequence = std::string_view(text).substr(i, length);
    const bool control = c < 0x20 || c == 0x7F;
    if (control || !zip::IsValidUtf8(sequence)) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
      out += escaped;
      ++i;
    } else {
      out += sequence;
      i += length;
    }
  }
  return out;
}

void ReportFailed(const std::string& name, const std::string& reason) {
  std::fprintf(stderr, "failed\t%s\t%s\n", Printable(name).c_str(), Printable(reason).c_str());
  std::fflush(stderr);
}

int Run(const std::vector<std::string>& args) { return Run(args, ModuleFileName()); }

int Run(const std::vector<std::string>& args, const std::string& executable) {
  if (args.empty()) return Usage("no command given");
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    std::fputs(kUsage, stdout);
    return kExitOk;
  }
  if (args[0] == "--version" && args.size() == 1) {
    std::printf("zipsetup %s\n", settings::kVersion);
    return kExitOk;
  }
  CommandLine cl;
  cl.command = args[0];
  cl.executable = executable;
  cl.password = settings::kPackagePassword;
  if (const std::optional<std::string> problem = ReadArguments(args, cl)) return Usage(*problem);
  for (const Command& c : kCommands) {
    if (c.name != cl.command) continue;
    if (const std::optional<std::string> problem = CommandProblem(c, cl)) return Usage(*problem);
    return c.run(cl);
  }
  return Usage("unknown command \"" + cl.command + "\"");
}

}  // namespace zipsetup::tool
