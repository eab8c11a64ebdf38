#include "install/command_line.h"

#include "system/text.h"

namespace zipsetup {

std::optional<std::string> ParsedCommandLine::Value(std::string_view name) const {
  const auto found = switches.find(std::string(name));
  if (found == switches.end()) return std::nullopt;
  return found->second;
}

ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const std::vector<SwitchSpec>& specs) {
  ParsedCommandLine parsed;
  for (const std::string& argument : arguments) {
    if (argument.size() < 2 || (argument[0] != '/' && argument[0] != '-')) {
      parsed.plain.push_back(argument);
      continue;
    }
    const size_t equals = argument.find('=');
    const std::string name = AsciiUpper(std::string_view(argument).substr(1, equals - 1));
    const SwitchSpec* spec = nullptr;
    for (const SwitchSpec& s : specs) {
      if (name == s.name) spec = &s;
    }
    if (!spec) throw UsageError("unknown switch \"" + argument + "\"");
    if (parsed.Has(name)) throw UsageError("\"" + argument + "\" is given twice");
    std::string value;
    if (equals != std::string::npos) {
      if (!spec->takes_value) throw UsageError("\"/" + name + "\" takes no value");
      value = argument.substr(equals + 1);
      // A value quoted inside the argument ("/DIR=\"C:\A B\"" as some shells
      // pass it on) loses its quotes.
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
        value = value.substr(1, value.size() - 2);
      }
      if (value.empty()) throw UsageError("\"/" + name + "\" needs a value after \"=\"");
    } else if (spec->takes_value) {
      throw UsageError("\"/" + name + "\" needs a value: /" + name + "=...");
    }
    parsed.switches.emplace(name, std::move(value));
  }
  return parsed;
}

}  // namespace zipsetup
