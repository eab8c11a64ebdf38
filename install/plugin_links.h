// The command that links an installed plug-in into the common VST plug-in
// folders: one cmd.exe chain that makes each folder, enters it and creates a
// directory link named after the title that points at the destination.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "system/services.h"

namespace zipsetup {

// The common VST plug-in folders, below the 64-bit Program Files folder, in
// the order the links are made.
inline constexpr const char* kPluginFolders[] = {"VSTPlugins", "Steinberg\\VSTPlugins",
                                                 "Common Files\\VST3"};

// The drive part of a path: "C:" of "C:\Program Files\", "\\server\share" of
// a network path; empty when it has none.
std::string DriveOf(std::string_view path);

// The arguments for cmd.exe: "/c <drive> & " then, for VSTPlugins,
// Steinberg\VSTPlugins and Common Files\VST3 below `program_files`,
// mkdir "<folder>" & cd "<folder>" & mklink /D "<title>" "<destination>",
// all joined by " & ". Nothing when a text that goes between quotes holds a
// quote, a "%" or a control character: cmd.exe would read such a text as
// commands or variables rather than as a name.
std::optional<std::string> PluginLinkArguments(std::string_view program_files,
                                               std::string_view title,
                                               std::string_view destination);

// Links the installed plug-in at `destination` as `title` into the plug-in
// folders below the 64-bit Program Files folder: one hidden command
// interpreter, started from the system folder, elevated through a prompt
// owned by `owner` unless the process is already an administrator. Nothing is
// started when the arguments cannot be formed safely; nothing is reported.
// True when the command was started (the prompt accepted).
bool LinkPluginFolders(SystemServices& services, NativeWindow owner, const std::string& destination,
                       const std::string& title);

}  // namespace zipsetup
