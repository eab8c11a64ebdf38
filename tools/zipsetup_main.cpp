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
#include "tools/help_text.h"
#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

// The problem, and where to read what the command takes: that command's
// help when `command` is one.
int Usage(const std::string& problem, const std::string& command = "") {
  const std::string help = CommandHelp(command) ? "zipsetup help " + command : "zipsetup help";
  Complain("command line", problem + " (see " + help + ")");
  return kExitCannotOpen;
}

bool IsHelpOption(const std::string& arg) { return arg == "--help" || arg == "-h"; }

// `zipsetup help [COMMAND]`.
int Help(const std::vector<std::string>& args) {
  if (args.size() > 2) return Usage("help takes one command at most");
  if (args.size() == 1) {
    std::fputs(GeneralHelp().data(), stdout);
    return kExitOk;
  }
  const std::optional<std::string> help = CommandHelp(args[1]);
  if (!help) return Usage("no command \"" + args[1] + "\" to tell about");
  std::fputs(help->c_str(), stdout);
  return kExitOk;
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
    } else if (IsHelpOption(a)) {
      // Whatever follows: the command line may be half written.
      cl.help = true;
      return std::nullopt;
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
  // "zipsetup --help build" as "zipsetup help build".
  if (args[0] == "help" || IsHelpOption(args[0])) return Help(args);
  if (args[0] == "--version" && args.size() == 1) {
    std::printf("zipsetup %s\n", settings::kVersion);
    return kExitOk;
  }
  CommandLine cl;
  cl.command = args[0];
  cl.executable = executable;
  cl.password = settings::kPackagePassword;
  if (const std::optional<std::string> problem = ReadArguments(args, cl)) {
    return Usage(*problem, cl.command);
  }
  for (const Command& c : kCommands) {
    if (c.name != cl.command) continue;
    if (cl.help) return Help({"help", cl.command});
    if (const std::optional<std::string> problem = CommandProblem(c, cl)) {
      return Usage(*problem, cl.command);
    }
    return c.run(cl);
  }
  return Usage("unknown command \"" + cl.command + "\"");
}

}  // namespace zipsetup::tool
