// Small Windows programs made by the tests: headers, a code section, a
// resource section written by our own tree writer and a relocation section,
// laid out as the MinGW linker lays out the setup program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "package/pe_icon.h"
#include "package/pe_resource_tree.h"

namespace zipsetup::testing {

struct ProgramParts {
  bool pe32_plus = false;
  std::string code = "code";               // the bytes of the code section
  std::vector<Resource> resources = {};    // no resource section when empty
  bool relocations = true;                 // a relocation section after the resources
  uint32_t relocation_flags = 0x42000040;  // readable, discardable, initialized data
  std::string certificate = {};            // appended and named as a signature when not empty
  std::string trailing = {};               // bytes after the last section
  uint32_t symbol_table = 0;
};

// The program file for `parts`. Never fails.
std::string MakeProgram(const ProgramParts& parts);

// A setup program to build on: SetupResources() and code that holds `text`
// and the package marker once.
std::string SetupProgram(const std::string& text);

// A picture for an icon: a PNG file's first bytes (its signature and header
// for a `size` pixel RGBA picture) and `tag`, or a 32-bit bitmap header and
// `tag`. Neither is a picture that a system could draw.
std::string PngPicture(int size, const std::string& tag);
std::string BitmapPicture(int size, const std::string& tag);

// An .ico file of `icon`'s pictures.
std::string IconFile(const Icon& icon);

// The resources of a setup program: its program manifest, a version
// resource, and an icon group 1 of `pictures` pictures numbered from 1.
std::vector<Resource> SetupResources(int pictures = 2);

}  // namespace zipsetup::testing
