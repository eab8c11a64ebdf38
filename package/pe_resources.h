// A setup program's own resources replaced by the publisher's: its icon group
// and its version resource, every other resource kept. The resource section
// is written anew and the sections after it move along; the headers follow.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "package/pe_icon.h"
#include "package/pe_resource_tree.h"
#include "package/pe_version.h"

namespace zipsetup {

struct ResourceChanges {
  std::optional<Icon> icon;  // in place of the first icon group; nothing keeps the program's
  VersionInfo version;       // in place of the version resource (every language of it)
};

// The program `program` (the whole file) with `changes` made. What lies
// after the resource section moves by as much as the section grows or
// shrinks; the image size, the size of initialized data, the resource and
// relocation directories and the checksum are updated. The same input gives
// the same bytes. Throws ResourceError saying what stands in the way: not a
// Windows program, a signature (the program must be changed before it is
// signed), a layout this rewriter cannot move (no resource section of its
// own, a section after it that the program may address, data after the last
// section, a symbol table), or a resource tree that cannot be read.
std::string ReplaceResources(std::string_view program, const ResourceChanges& changes);

// The resources of the program `program` (the whole file), in the tree's
// order; none when it has no resource directory. Throws ResourceError as
// ReadPeImage and ReadResourceTree do, or when the resource directory does
// not lie in one section's bytes.
std::vector<Resource> ReadProgramResources(std::string_view program);

// The same for the program file at `path`, of which only the headers and the
// resource section are read. Throws FileError when the file cannot be read,
// ResourceError as above or when the resource section exceeds 256 MiB.
std::vector<Resource> ReadProgramFileResources(const std::string& path);

}  // namespace zipsetup
