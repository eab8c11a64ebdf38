// The command line of zipsetup: options, operands and dispatch.
#include <cstdio>
#include <string_view>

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
    "                        [--uninstaller UNINSTALL_EXE | --no-uninstaller] SOURCE_DIR -o "
    "OUTPUT\n"
    "       zipsetup --version\n";

int Usage(const std::string& problem) {
  Complain("command line", problem + " (run \"zipsetup --help\" for usage)");
  return kExitCannotOpen;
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
  struct Option {
    std::string_view name;
    std::string* value;
    bool allowed;
  };
  const bool build = cl.command == "build", extract = cl.command == "extract";
  const Option options[] = {
      {"--password", &cl.password, true}, {"--exclude", &cl.exclude, extract},
      {"--stub", &cl.stub, build},        {"--uninstaller", &cl.uninstaller, build},
      {"-o", &cl.output, build},          {"--output", &cl.output, build}};
  bool operands_only = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (operands_only || a.size() < 2 || a[0] != '-') {
      cl.operands.push_back(a);
      continue;
    }
    if (a == "--") {
      operands_only = true;
      continue;
    }
    if (a == "--no-uninstaller" && build) {
      cl.no_uninstaller = true;
      continue;
    }
    if (a == "--package-only" && build) {
      cl.package_only = true;
      continue;
    }
    const Option* match = nullptr;
    std::string value;
    bool has_value = false;
    for (const Option& o : options) {
      if (a == o.name) {
        match = &o;
      } else if (a.size() > o.name.size() && a.compare(0, o.name.size(), o.name) == 0 &&
                 a[o.name.size()] == '=') {
        match = &o;
        value = a.substr(o.name.size() + 1);
        has_value = true;
      }
      if (match) break;
    }
    if (!match || !match->allowed) return Usage("unknown option \"" + a + "\" for " + cl.command);
    if (!has_value) {
      if (i + 1 >= args.size()) return Usage("option \"" + a + "\" needs a value");
      value = args[++i];
    }
    *match->value = value;
  }
  struct Command {
    std::string_view name;
    size_t operands;
    int (*run)(const CommandLine&);
  };
  static constexpr Command kCommands[] = {{"list", 1, CommandList},
                                          {"extract", 2, CommandExtract},
                                          {"verify", 1, CommandVerify},
                                          {"build", 1, CommandBuild}};
  for (const Command& c : kCommands) {
    if (c.name != cl.command) continue;
    if (cl.operands.size() != c.operands) {
      return Usage(cl.command + " takes " + std::to_string(c.operands) + " operand(s), not " +
                   std::to_string(cl.operands.size()));
    }
    if (build && cl.output.empty()) return Usage("build needs -o OUTPUT");
    if (cl.no_uninstaller && !cl.uninstaller.empty()) {
      return Usage("--uninstaller and --no-uninstaller exclude each other");
    }
    if (cl.package_only && !cl.stub.empty()) {
      return Usage("--stub and --package-only exclude each other");
    }
    return c.run(cl);
  }
  return Usage("unknown command \"" + cl.command + "\"");
}

}  // namespace zipsetup::tool
