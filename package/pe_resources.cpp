#include "package/pe_resources.h"

#include <algorithm>

#include "package/pe_image.h"
#include "package/resource_error.h"
#include "system/file.h"

namespace zipsetup {

namespace {

// More than the headers of any program: the section table follows the
// optional header within the first page or two.
constexpr size_t kHeadLimit = 64 * 1024;
constexpr uint64_t kSectionLimit = uint64_t{1} << 31;
// Far more than the icons, version and strings of any application hold.
constexpr size_t kResourceReadLimit = 256 * 1024 * 1024;

uint64_t AlignUp(uint64_t value, uint64_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

void PutU32(std::string& bytes, size_t at, uint32_t value) {
  for (size_t i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// The section whose image begins with the resource directory; throws when
// the directory lies elsewhere.
size_t ResourceSection(const PeImage& image) {
  const PeDirectory directory = image.Directory(kResourceDirectory);
  if (directory.address == 0) throw ResourceError("the program has no resources");
  for (size_t i = 0; i < image.sections.size(); ++i) {
    if (image.sections[i].address == directory.address && image.sections[i].raw_offset != 0) {
      return i;
    }
  }
  throw ResourceError("the resource directory does not begin a section of its own");
}

// The bytes of section `s` that the image holds of it.
std::string_view SectionBytes(std::string_view program, const PeSection& s) {
  return program.substr(s.raw_offset, std::min(s.raw_size, s.ImageSize()));
}

// Refuses what the rewriter cannot move: the sections after the resource
// section move to other addresses, so nothing may point into them but the
// relocation directory, whose blocks in turn must fix up nothing there.
void CheckMovable(std::string_view program, const PeImage& image, size_t resource_index) {
  if (image.Directory(kCertificateDirectory).size != 0) {
    throw ResourceError(
        "the program carries a signature: change it before it is signed, never after");
  }
  if (image.symbol_table != 0) {
    throw ResourceError("the program carries a symbol table (link it stripped)");
  }
  const PeSection& resources = image.sections[resource_index];
  uint64_t file_end = 0;
  for (const PeSection& s : image.sections) {
    if (s.raw_offset != 0) file_end = std::max<uint64_t>(file_end, s.raw_offset + s.raw_size);
  }
  if (file_end != program.size()) {
    throw ResourceError("the program has " + std::to_string(program.size() - file_end) +
                        " bytes after its last section, which would not move along");
  }
  for (size_t i = resource_index + 1; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    const PeSection& before = image.sections[i - 1];
    if (s.address <
            AlignUp(uint64_t{before.address} + before.ImageSize(), image.section_alignment) ||
        (s.raw_offset != 0 && s.raw_offset < resources.raw_offset + resources.raw_size)) {
      throw ResourceError("section \"" + s.name +
                          "\" does not follow the resource section in order");
    }
    if ((s.characteristics & kSectionDiscardable) == 0) {
      throw ResourceError("section \"" + s.name +
                          "\" after the resource section is not discardable, so the program may "
                          "address it and it cannot move");
    }
  }
  for (size_t i = 0; i < image.directories.size(); ++i) {
    const PeDirectory d = image.directories[i];
    if (i == kResourceDirectory || i == kRelocationDirectory || d.size == 0) continue;
    if (uint64_t{d.address} + d.size > resources.address) {
      throw ResourceError("data directory " + std::to_string(i) +
                          " lies in or after the resource section");
    }
  }
  const PeDirectory relocations = image.Directory(kRelocationDirectory);
  if (relocations.size == 0) return;
  const std::optional<std::string_view> blocks =
      ImageBytes(program, image, relocations.address, relocations.size);
  if (!blocks) throw ResourceError("the relocation directory lies outside the sections' bytes");
  for (size_t at = 0; at + 8 <= blocks->size();) {
    const auto u32 = [&](size_t o) {
      uint32_t v = 0;
      for (size_t k = 4; k-- > 0;) v = v << 8 | static_cast<uint8_t>((*blocks)[at + o + k]);
      return v;
    };
    const uint32_t page = u32(0), size = u32(4);
    if (size < 8 || size > blocks->size() - at) {
      throw ResourceError("a relocation block runs past the relocation directory");
    }
    if (page + 4096ull > resources.address) {
      throw ResourceError("the relocations fix up the resource section or what follows it");
    }
    at += size;
  }
}

}  // namespace

std::vector<Resource> ReadProgramResources(std::string_view program) {
  const PeImage image = ReadPeImage(program, program.size());
  const PeDirectory directory = image.Directory(kResourceDirectory);
  if (directory.address == 0 || directory.size == 0) return {};
  const PeSection* s = image.SectionHolding(directory.address);
  if (!s || s->raw_offset == 0) {
    throw ResourceError("the resource directory lies outside the sections' bytes");
  }
  return ReadResourceTree(SectionBytes(program, *s), s->address, directory.address - s->address);
}

std::vector<Resource> ReadProgramFileResources(const std::string& path) {
  File file = File::Open(path, File::Mode::kRead);
  const int64_t size = file.Size().ValueOrThrow();
  std::string head(static_cast<size_t>(std::min<int64_t>(size, kHeadLimit)), '\0');
  if (!head.empty()) file.ReadAt(0, head.data(), head.size()).ThrowIfFailed();
  const PeImage image = ReadPeImage(head, static_cast<uint64_t>(size));
  const PeDirectory directory = image.Directory(kResourceDirectory);
  if (directory.address == 0 || directory.size == 0) return {};
  const PeSection* s = image.SectionHolding(directory.address);
  if (!s || s->raw_offset == 0) {
    throw ResourceError("the resource directory lies outside the sections' bytes");
  }
  // ReadPeImage checked that the section's bytes lie inside the file; only
  // their size is left to bound, since they are read whole.
  const size_t held = std::min(s->raw_size, s->ImageSize());
  if (held > kResourceReadLimit) {
    throw ResourceError("the resource section (" + std::to_string(held) +
                        " bytes) is larger than this reader takes");
  }
  std::string section(held, '\0');
  if (!section.empty()) file.ReadAt(s->raw_offset, section.data(), section.size()).ThrowIfFailed();
  return ReadResourceTree(section, s->address, directory.address - s->address);
}

namespace {

// Puts `version` in place of the program's version resources, in the
// language of the first of them (US English where it had none).
void ReplaceVersion(std::vector<Resource>& resources, const VersionInfo& version) {
  uint32_t version_language = 0x0409;  // US English, as the strings' table says
  for (const Resource& r : resources) {
    if (!r.type.named && r.type.number == kTypeVersion) {
      version_language = r.language;
      break;
    }
  }
  std::erase_if(resources,
                [](const Resource& r) { return !r.type.named && r.type.number == kTypeVersion; });
  Resource resource;
  resource.type = ResourceId::Number(kTypeVersion);
  resource.name = ResourceId::Number(1);
  resource.language = version_language;
  resource.data = WriteVersionResource(version);
  resources.push_back(std::move(resource));
}

// How the resource section at `index` of `image` grows or shrinks.
struct SectionChange {
  size_t index;
  uint64_t size;          // the new section's bytes
  uint64_t raw_size;      // the same, aligned in the file
  int64_t file_shift;     // how far the later sections move in the file
  int64_t address_shift;  // and in memory
};

// The section table of `out`: the resource section's new sizes, the later
// sections' places. The end of the image in memory.
uint64_t MoveSections(std::string& out, const PeImage& image, const SectionChange& change) {
  const PeSection& old = image.sections[change.index];
  PutU32(out, old.header_at + 8, static_cast<uint32_t>(change.size));
  PutU32(out, old.header_at + 16, static_cast<uint32_t>(change.raw_size));
  uint64_t image_end = 0;
  for (size_t i = 0; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    uint64_t address = s.address, size = i == change.index ? change.size : s.ImageSize();
    if (i > change.index) {
      address = static_cast<uint64_t>(static_cast<int64_t>(s.address) + change.address_shift);
      PutU32(out, s.header_at + 12, static_cast<uint32_t>(address));
      if (s.raw_offset != 0) {
        PutU32(out, s.header_at + 20,
               static_cast<uint32_t>(static_cast<int64_t>(s.raw_offset) + change.file_shift));
      }
    }
    image_end = std::max(image_end, address + size);
  }
  return image_end;
}

// The optional header of `out` after the move: the image's size, the size
// of initialized data, the resource and relocation directories, the checksum.
void UpdateOptionalHeader(std::string& out, const PeImage& image, const SectionChange& change,
                          uint64_t image_end) {
  const PeSection& old = image.sections[change.index];
  PutU32(out, image.image_size_at,
         static_cast<uint32_t>(AlignUp(image_end, image.section_alignment)));
  if (old.characteristics & kSectionInitializedData) {
    uint32_t initialized = 0;
    for (size_t k = 4; k-- > 0;) {
      initialized = initialized << 8 | static_cast<uint8_t>(out[image.initialized_data_at + k]);
    }
    PutU32(out, image.initialized_data_at,
           static_cast<uint32_t>(std::max<int64_t>(0, int64_t{initialized} + change.file_shift)));
  }
  const size_t resource_entry = image.directories_at + 8 * kResourceDirectory;
  PutU32(out, resource_entry + 4, static_cast<uint32_t>(change.size));
  const PeDirectory relocations = image.Directory(kRelocationDirectory);
  if (relocations.size != 0 && relocations.address > old.address) {
    PutU32(out, image.directories_at + 8 * kRelocationDirectory,
           static_cast<uint32_t>(static_cast<int64_t>(relocations.address) + change.address_shift));
  }
  PutU32(out, image.checksum_at, 0);
  PutU32(out, image.checksum_at, PeChecksum(out, image.checksum_at));
}

}  // namespace

std::string ReplaceResources(std::string_view program, const ResourceChanges& changes) {
  const PeImage image = ReadPeImage(program, program.size());
  const size_t index = ResourceSection(image);
  CheckMovable(program, image, index);
  const PeSection& old = image.sections[index];
  std::vector<Resource> resources = ReadResourceTree(SectionBytes(program, old), old.address, 0);
  if (changes.icon) ReplaceFirstIconGroup(resources, *changes.icon);
  ReplaceVersion(resources, changes.version);

  const std::string section = WriteResourceTree(resources, old.address);
  const uint64_t raw_size = AlignUp(section.size(), image.file_alignment);
  if (raw_size >= kSectionLimit || program.size() - old.raw_size + raw_size >= kSectionLimit) {
    throw ResourceError("the new resources would make the program too large");
  }
  const SectionChange change{
      index, section.size(), raw_size, static_cast<int64_t>(raw_size) - old.raw_size,
      static_cast<int64_t>(AlignUp(old.address + section.size(), image.section_alignment)) -
          static_cast<int64_t>(
              AlignUp(uint64_t{old.address} + old.ImageSize(), image.section_alignment))};

  std::string out(program.substr(0, old.raw_offset));
  out += section;
  out.resize(static_cast<size_t>(old.raw_offset + raw_size), '\0');
  out += program.substr(old.raw_offset + old.raw_size);
  UpdateOptionalHeader(out, image, change, MoveSections(out, image, change));
  return out;
}

}  // namespace zipsetup
