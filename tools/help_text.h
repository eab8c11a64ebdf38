// What `zipsetup help [COMMAND]` and `zipsetup COMMAND --help` print: the
// usage of every command, and each command with its options (build's with
// the keys of Info.txt as well).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zipsetup::tool {

// The usage of every command and how to get more help.
std::string_view GeneralHelp();

// The help of `command` (build, list, extract or verify); nothing for a
// name that is no command.
std::optional<std::string> CommandHelp(std::string_view command);

}  // namespace zipsetup::tool
