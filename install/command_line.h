// The switches of our programs' command lines, for administrators and
// deployment tools: "/NAME" or "-NAME", any letter case, in any order, with a
// value after "=" where the switch takes one ("/DIR=C:\Apps\App"; quotes
// around the value are dropped). Arguments that are no switch are kept in
// order: a first one is the setup's initial destination, as always.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "system/error.h"

namespace zipsetup {

struct SwitchSpec {
  const char* name;  // upper case, without the "/"
  bool takes_value;
};

// The command line cannot be used; what() says why, naming the argument.
class UsageError : public Error {
 public:
  using Error::Error;
};

struct ParsedCommandLine {
  std::map<std::string, std::string> switches;  // by upper-case name; "" when it takes no value
  std::vector<std::string> plain;               // the other arguments, in order

  bool Has(std::string_view name) const { return switches.count(std::string(name)) > 0; }
  // The switch's value; nothing when it was not given.
  std::optional<std::string> Value(std::string_view name) const;
};

// Parses `arguments` (without the program's own path) against `specs`.
// Throws UsageError for an unknown switch, a switch given twice, a value
// missing where one is needed or given where none is taken.
ParsedCommandLine ParseCommandLine(const std::vector<std::string>& arguments,
                                   const std::vector<SwitchSpec>& specs);

}  // namespace zipsetup
