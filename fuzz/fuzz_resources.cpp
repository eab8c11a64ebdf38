// libFuzzer target: the program resource reader and rewriter, and the icon
// file and version resource readers, on hostile bytes. Built by scripts/fuzz
// (ZIPSETUP_FUZZ=ON). An input that begins with "MZ" is a program as it is;
// any other is a list of edits (two bytes of offset, one byte of value) to a
// setup program made here, so that most inputs reach past the headers.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/pe_fixtures.h"
#include "package/pe_resources.h"
#include "package/resource_error.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
  }
}

std::string Program(std::string_view input) {
  if (input.substr(0, 2) == "MZ") return std::string(input);
  static const std::string base = zipsetup::testing::SetupProgram("fuzz");
  std::string program = base;
  for (size_t i = 0; i + 3 <= input.size(); i += 3) {
    const size_t at = (static_cast<uint8_t>(input[i]) | static_cast<uint8_t>(input[i + 1]) << 8);
    if (at < program.size()) program[at] = input[i + 2];
  }
  return program;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zipsetup;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string program = Program(input);
  try {
    const std::vector<Resource> resources = ReadProgramResources(program);
    for (const Resource& r : resources) {
      if (r.type.number == kTypeVersion) ReadVersionResource(r.data);
    }
    FirstIconGroup(resources);
  } catch (const ResourceError&) {
  }
  try {
    ReadIconFile(input);
  } catch (const ResourceError&) {
  }
  ResourceChanges changes;
  IconImage image;
  image.width = image.height = 16;
  image.bytes = std::string(input.substr(0, 64)) + "picture";
  changes.icon = Icon{image};
  changes.version.file_version = {1, 2, 3, 4};
  changes.version.strings = {{"ProductName", std::string(input.substr(0, 100))}};
  std::string rewritten;
  try {
    rewritten = ReplaceResources(program, changes);
  } catch (const ResourceError&) {
    return 0;
  }
  // What the rewriter writes reads back, with what it was given, the same every time.
  Check(ReplaceResources(program, changes) == rewritten, "not reproducible");
  const std::vector<Resource> read = ReadProgramResources(rewritten);
  const std::optional<Icon> icon = FirstIconGroup(read);
  Check(icon && icon->size() == 1 && icon->at(0).bytes == image.bytes,
        "the icon does not read back");
  bool version = false;
  for (const Resource& r : read) {
    if (r.type.number == kTypeVersion && !r.type.named) {
      version = ReadVersionResource(r.data).file_version == changes.version.file_version;
    }
  }
  Check(version, "the version does not read back");
  return 0;
}
