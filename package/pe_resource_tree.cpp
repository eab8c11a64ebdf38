#include "package/pe_resource_tree.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "package/byte_cursor.h"
#include "package/resource_error.h"

namespace zipsetup {

namespace {

constexpr uint32_t kSubdirectoryFlag = 0x80000000;  // the entry's offset names a directory
constexpr uint32_t kNameFlag = 0x80000000;          // the entry's name is a string
constexpr size_t kDirectoryHeaderSize = 16;
constexpr size_t kEntrySize = 8;
constexpr size_t kDataEntrySize = 16;
constexpr size_t kDataAlignment = 8;

size_t AlignUp(size_t value, size_t alignment) {
  return (value + alignment - 1) / alignment * alignment;
}

std::string Describe(const ResourceId& id) {
  if (!id.named) return std::to_string(id.number);
  std::string text = "\"";
  for (const char16_t c : id.name) text += c < 0x80 ? static_cast<char>(c) : '?';
  return text + "\"";
}

// Walks the tree, keeping every offset inside the section.
class TreeReader {
 public:
  TreeReader(std::string_view section, uint32_t section_address)
      : section_(section), section_address_(section_address) {}

  void ReadDirectory(uint32_t at, int level, Resource& path) {
    if (!visited_.insert(at).second) {
      throw ResourceError("the resource tree reaches the directory at " + std::to_string(at) +
                          " twice");
    }
    ByteReader header(Span(at, kDirectoryHeaderSize, "a resource directory"));
    header.Skip(12);  // characteristics, time stamp, version
    const size_t count = size_t{header.U16()} + header.U16();
    ByteReader entries(Span(at + kDirectoryHeaderSize, count * kEntrySize, "its entries"));
    for (size_t i = 0; i < count; ++i) {
      const uint32_t name = entries.U32();
      const uint32_t offset = entries.U32();
      ResourceId id;
      if (name & kNameFlag) {
        id.named = true;
        id.name = ReadName(name & ~kNameFlag);
      } else {
        id.number = name;
      }
      const bool subdirectory = (offset & kSubdirectoryFlag) != 0;
      if (subdirectory != (level < 2)) {
        throw ResourceError("the resource tree is not three levels deep (type, name, language)");
      }
      if (level == 0) path.type = id;
      if (level == 1) path.name = id;
      if (subdirectory) {
        ReadDirectory(offset & ~kSubdirectoryFlag, level + 1, path);
      } else {
        if (id.named) throw ResourceError("a resource language is a string, not a number");
        path.language = id.number;
        ReadLeaf(offset, path);
      }
    }
  }

  std::vector<Resource> Take() { return std::move(leaves_); }

 private:
  // The bytes [at, at + size) of the section; throws when they are not all there.
  std::string_view Span(uint64_t at, uint64_t size, const char* what) const {
    if (at > section_.size() || size > section_.size() - at) {
      throw ResourceError(std::string(what) + " at " + std::to_string(at) +
                          " runs past the resource section (" + std::to_string(section_.size()) +
                          " bytes)");
    }
    return section_.substr(static_cast<size_t>(at), static_cast<size_t>(size));
  }

  std::u16string ReadName(uint32_t at) {
    ByteReader length(Span(at, 2, "a resource name"));
    const size_t count = length.U16();
    ByteReader units(Span(uint64_t{at} + 2, count * 2, "a resource name"));
    std::u16string name;
    for (size_t i = 0; i < count; ++i) name.push_back(static_cast<char16_t>(units.U16()));
    return name;
  }

  void ReadLeaf(uint32_t at, const Resource& path) {
    ByteReader entry(Span(at, kDataEntrySize, "a resource data entry"));
    const uint32_t address = entry.U32();
    const uint32_t size = entry.U32();
    Resource leaf = path;
    leaf.code_page = entry.U32();
    if (address < section_address_) {
      throw ResourceError("the data of resource " + Describe(path.type) + "/" +
                          Describe(path.name) + " lies before the resource section");
    }
    // Shared or overlapping data would let a small section claim any amount.
    data_total_ += size;
    if (data_total_ > section_.size()) {
      throw ResourceError("the resources claim more data than their section holds");
    }
    leaf.data = std::string(Span(address - section_address_, size, "resource data"));
    for (const Resource& other : leaves_) {
      if (other.type == leaf.type && other.name == leaf.name && other.language == leaf.language) {
        throw ResourceError("resource " + Describe(leaf.type) + "/" + Describe(leaf.name) +
                            " language " + std::to_string(leaf.language) + " is there twice");
      }
    }
    leaves_.push_back(std::move(leaf));
  }

  std::string_view section_;
  uint32_t section_address_;
  std::set<uint32_t> visited_;
  uint64_t data_total_ = 0;
  std::vector<Resource> leaves_;
};

// Where each part of the new section goes, worked out before anything is
// written.
struct Layout {
  // One directory: its entries' ids and, for each, the index of the next
  // level's directory or (at the last level) of the leaf.
  struct Directory {
    std::vector<ResourceId> ids;
    std::vector<size_t> targets;
    size_t at = 0;
  };
  std::vector<Directory> directories;  // root first, then level by level
  size_t first_language = 0;           // the first directory of the last level
  std::vector<const Resource*> leaves;
  std::vector<size_t> leaf_entry_at;
  std::vector<size_t> leaf_data_at;
  size_t names_at = 0;
  size_t size = 0;
};

bool SameKey(const Resource* a, const Resource* b) {
  return a->type == b->type && a->name == b->name && a->language == b->language;
}

// The directories of `layout.leaves`, level by level: the types, then each
// type's names, then each name's languages; each directory's targets are
// indexes into the one list of directories, the languages' into the leaves.
void BuildDirectories(Layout& layout) {
  const std::vector<const Resource*>& sorted = layout.leaves;
  layout.directories.emplace_back();
  std::vector<Layout::Directory> names, languages;
  for (size_t i = 0; i < sorted.size(); ++i) {
    const Resource& r = *sorted[i];
    const bool new_type = i == 0 || !(sorted[i - 1]->type == r.type);
    const bool new_name = new_type || !(sorted[i - 1]->name == r.name);
    if (new_type) {
      layout.directories[0].ids.push_back(r.type);
      layout.directories[0].targets.push_back(names.size());
      names.emplace_back();
    }
    if (new_name) {
      names.back().ids.push_back(r.name);
      names.back().targets.push_back(languages.size());
      languages.emplace_back();
    }
    languages.back().ids.push_back(ResourceId::Number(r.language));
    languages.back().targets.push_back(i);
  }
  const size_t first_name = 1, first_language = 1 + names.size();
  layout.first_language = first_language;
  for (size_t& t : layout.directories[0].targets) t += first_name;
  for (Layout::Directory& d : names) {
    for (size_t& t : d.targets) t += first_language;
  }
  layout.directories.insert(layout.directories.end(), names.begin(), names.end());
  layout.directories.insert(layout.directories.end(), languages.begin(), languages.end());
}

// Where each part of the section goes: the directories, the leaves' data
// entries, the names, then each leaf's data, aligned.
void PlaceParts(Layout& layout) {
  size_t at = 0;
  for (Layout::Directory& d : layout.directories) {
    d.at = at;
    at += kDirectoryHeaderSize + d.ids.size() * kEntrySize;
  }
  for (size_t i = 0; i < layout.leaves.size(); ++i) {
    layout.leaf_entry_at.push_back(at);
    at += kDataEntrySize;
  }
  layout.names_at = at;
  for (const Layout::Directory& d : layout.directories) {
    for (const ResourceId& id : d.ids) {
      if (id.named) at += 2 + 2 * id.name.size();
    }
  }
  for (const Resource* r : layout.leaves) {
    at = AlignUp(at, kDataAlignment);
    layout.leaf_data_at.push_back(at);
    at += r->data.size();
  }
  layout.size = at;
}

Layout PlanLayout(const std::vector<Resource>& resources) {
  Layout layout;
  std::vector<const Resource*> sorted;
  for (const Resource& r : resources) sorted.push_back(&r);
  std::stable_sort(sorted.begin(), sorted.end(), [](const Resource* a, const Resource* b) {
    return std::tie(a->type, a->name, a->language) < std::tie(b->type, b->name, b->language);
  });
  sorted.erase(std::unique(sorted.begin(), sorted.end(), SameKey), sorted.end());
  layout.leaves = sorted;
  BuildDirectories(layout);
  PlaceParts(layout);
  return layout;
}

}  // namespace

bool operator<(const ResourceId& a, const ResourceId& b) {
  if (a.named != b.named) return a.named;
  return a.named ? a.name < b.name : a.number < b.number;
}

std::vector<Resource> ReadResourceTree(std::string_view section, uint32_t section_address,
                                       uint32_t directory_at) {
  TreeReader reader(section, section_address);
  Resource path;
  reader.ReadDirectory(directory_at, 0, path);
  return reader.Take();
}

std::string WriteResourceTree(const std::vector<Resource>& resources, uint32_t section_address) {
  const Layout layout = PlanLayout(resources);
  std::string out;
  ByteWriter w(out);
  size_t name_at = layout.names_at;
  std::string names;
  ByteWriter name_writer(names);
  for (size_t index = 0; index < layout.directories.size(); ++index) {
    const Layout::Directory& d = layout.directories[index];
    const auto named = static_cast<uint16_t>(
        std::count_if(d.ids.begin(), d.ids.end(), [](const ResourceId& id) { return id.named; }));
    w.U32(0);  // characteristics
    w.U32(0);  // time stamp: none, so that the same input gives the same bytes
    w.U32(0);  // version
    w.U16(named);
    w.U16(static_cast<uint16_t>(d.ids.size() - named));
    const bool last_level = index >= layout.first_language;
    for (size_t i = 0; i < d.ids.size(); ++i) {
      const ResourceId& id = d.ids[i];
      if (id.named) {
        w.U32(kNameFlag | static_cast<uint32_t>(name_at));
        name_writer.U16(static_cast<uint16_t>(id.name.size()));
        for (const char16_t c : id.name) name_writer.U16(c);
        name_at += 2 + 2 * id.name.size();
      } else {
        w.U32(id.number);
      }
      if (last_level) {
        w.U32(static_cast<uint32_t>(layout.leaf_entry_at[d.targets[i]]));
      } else {
        w.U32(kSubdirectoryFlag | static_cast<uint32_t>(layout.directories[d.targets[i]].at));
      }
    }
  }
  for (size_t i = 0; i < layout.leaves.size(); ++i) {
    w.U32(section_address + static_cast<uint32_t>(layout.leaf_data_at[i]));
    w.U32(static_cast<uint32_t>(layout.leaves[i]->data.size()));
    w.U32(layout.leaves[i]->code_page);
    w.U32(0);
  }
  w.Bytes(names);
  for (size_t i = 0; i < layout.leaves.size(); ++i) {
    out.resize(layout.leaf_data_at[i], '\0');
    w.Bytes(layout.leaves[i]->data);
  }
  return out;
}

}  // namespace zipsetup
