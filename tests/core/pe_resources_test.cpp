// The setup program's resources replaced by the publisher's: round trips
// through our own readers, what must stay as it was, and what is refused.
#include "package/pe_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "core/pe_fixtures.h"
#include "package/byte_cursor.h"
#include "package/pe_image.h"
#include "package/resource_error.h"
#include "package/utf16.h"

namespace zipsetup {
namespace {

using testing::BitmapPicture;
using testing::MakeProgram;
using testing::PngPicture;
using testing::ProgramParts;
using testing::SetupResources;

// Finds the first resource with these numbers, in any language, and gives null if there is none.
// The pointer goes into the vector passed in, so it is no longer valid once that vector grows.
// Resources with a string for type or name are passed over.
const Resource* Find(const std::vector<Resource>& resources, uint32_t type, uint32_t name) {
  for (const Resource& r : resources) {
    if (!r.type.named && r.type.number == type && !r.name.named && r.name.number == name) return &r;
  }
  return nullptr;
}

// The size is the directory's byte, where 0 stands for 256: the largest picture below is made with
// Picture(0, ...).
IconImage Picture(uint8_t size, std::string bytes) {
  IconImage image;
  image.width = image.height = size;
  image.planes = 1;
  image.bit_count = 32;
  image.bytes = std::move(bytes);
  return image;
}

// The text goes into the strings as it stands, even where it gives no numbers: "2024 beta" keeps
// its words and has the numbers 0.0.0.0.
VersionInfo Branding(const std::string& version) {
  VersionInfo info;
  info.file_version = info.product_version = ParseVersionNumbers(version);
  info.strings = {{"CompanyName", "Example Audio"},
                  {"FileDescription", "Example Synth Setup"},
                  {"FileVersion", version},
                  {"ProductName", "Example Synth"},
                  {"ProductVersion", version}};
  return info;
}

// What a rewritten program must keep of the one it came from: the same
// headers but for the fields that follow the resources, the same code, the
// same relocations at their new place, and a checksum that adds up.
void ExpectConsistent(const std::string& before, const std::string& after) {
  // Relies on the order in which MakeProgram writes its sections: code first, resources second,
  // relocations last. A failed ASSERT leaves this helper only; the calling test goes on.
  const PeImage old_image = ReadPeImage(before, before.size());
  const PeImage image = ReadPeImage(after, after.size());
  ASSERT_EQ(image.sections.size(), old_image.sections.size());
  const PeSection& code = image.sections[0];
  EXPECT_EQ(after.substr(code.raw_offset, code.raw_size),
            before.substr(old_image.sections[0].raw_offset, old_image.sections[0].raw_size));
  uint64_t end = 0;
  for (size_t i = 0; i < image.sections.size(); ++i) {
    const PeSection& s = image.sections[i];
    EXPECT_EQ(s.name, old_image.sections[i].name);
    EXPECT_EQ(s.address % image.section_alignment, 0u) << s.name;
    EXPECT_EQ(s.raw_offset % image.file_alignment, 0u) << s.name;
    if (i > 0) {
      const PeSection& p = image.sections[i - 1];
      // Checked in memory and in the file separately, as a section's size differs between the two.
      EXPECT_GE(s.address, p.address + p.ImageSize()) << s.name << " overlaps " << p.name;
      EXPECT_GE(s.raw_offset, p.raw_offset + p.raw_size) << s.name << " overlaps " << p.name;
    }
    end = std::max<uint64_t>(end, s.address + s.ImageSize());
  }
  // The file ends with its last section: nothing is left over from a longer one.
  EXPECT_EQ(after.size(), image.sections.back().raw_offset + image.sections.back().raw_size);
  const PeSection& relocations = image.sections.back();
  ASSERT_EQ(relocations.name, ".reloc");
  EXPECT_EQ(image.Directory(kRelocationDirectory).address, relocations.address);
  // The one relocation block that the fixture writes is 12 bytes long.
  EXPECT_EQ(image.Directory(kRelocationDirectory).size, 12u);
  const PeSection& old_relocations = old_image.sections.back();
  // The section may have moved, but its bytes must not change: they refer to the code's page,
  // which stays where it was.
  EXPECT_EQ(after.substr(relocations.raw_offset, relocations.raw_size),
            before.substr(old_relocations.raw_offset, old_relocations.raw_size));
  const PeSection& resources = image.sections[1];
  EXPECT_EQ(image.Directory(kResourceDirectory).address, resources.address);
  // The directory gives the size without the padding in the file.
  EXPECT_EQ(image.Directory(kResourceDirectory).size, resources.virtual_size);
  ByteReader size_field(std::string_view(after).substr(image.image_size_at, 4));
  // The image size is the end of the last section rounded up to the fixture's section alignment:
  // an end of 0x3001 gives 0x4000.
  EXPECT_EQ(size_field.U32(), (end + 0xFFF) / 0x1000 * 0x1000);
  ByteReader data_field(std::string_view(after).substr(image.initialized_data_at, 4));
  // The code section is not flagged as initialized data, so these two sections make up the sum.
  EXPECT_EQ(data_field.U32(), resources.raw_size + relocations.raw_size);
  ByteReader checksum(std::string_view(after).substr(image.checksum_at, 4));
  EXPECT_EQ(checksum.U32(), PeChecksum(after, image.checksum_at));
}

TEST(PeResourcesTest, RoundTrips) {
  // A PNG, a bitmap and a 256 pixel picture. The 70000 bytes of the last one fill more than 17
  // pages of 0x1000, so the relocations behind the resources have to move.
  const Icon ico = ReadIconFile(testing::IconFile(
      {Picture(16, PngPicture(16, "ico png")), Picture(32, BitmapPicture(32, "ico bitmap")),
       Picture(0, PngPicture(256, std::string(70000, 'p')))}));
  std::vector<Resource> app_resources = SetupResources(3);
  for (Resource& r : app_resources) {
    // Makes these pictures differ from those in the program being changed, which come from the
    // same function; otherwise an icon that was not replaced would go unnoticed.
    if (r.type.number == kTypeIcon) r.data += " of the application";
  }
  // A 64-bit program, so its icon is read through the PE32+ layout while the changed programs are
  // 32-bit.
  const std::string app = MakeProgram({.pe32_plus = true, .resources = app_resources});
  const std::optional<Icon> app_icon = FirstIconGroup(ReadProgramResources(app));
  ASSERT_TRUE(app_icon);
  ASSERT_EQ(app_icon->size(), 3u);
  EXPECT_EQ(app_icon->at(2).bytes, PngPicture(48, "kit picture 3") + " of the application");

  struct Case {
    const char* name;
    std::optional<Icon> icon;  // nothing: the program's own stays
    std::string version;
    VersionNumbers numbers;
    // With 4 pictures in the program and 1 in the new icon, three old pictures have to go.
    int stub_pictures = 2;
  } cases[] = {
      {"icon from an .ico file", ico, "2.5.1", {2, 5, 1, 0}},
      {"icon of an application", app_icon, "1.0.0.7", {1, 0, 0, 7}},
      {"no icon", std::nullopt, "3", {3, 0, 0, 0}},
      {"fewer pictures than the program's", Icon{ico[0]}, "10.20", {10, 20, 0, 0}, 4},
      {"version of words", ico, "2024 beta", {0, 0, 0, 0}},
      {"five numbers", ico, "1.2.3.4.5", {0, 0, 0, 0}},
      {"a number too large", ico, "1.65536", {0, 0, 0, 0}},
      {"no version", ico, "", {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Resource> kit = SetupResources(c.stub_pictures);
    const std::string stub = MakeProgram({.code = "setup code", .resources = kit});
    ResourceChanges changes{c.icon, Branding(c.version)};
    const std::string out = ReplaceResources(stub, changes);
    // The same input has to give the same bytes.
    EXPECT_EQ(ReplaceResources(stub, changes), out) << "not reproducible";
    ExpectConsistent(stub, out);

    const std::vector<Resource> read = ReadProgramResources(out);
    const Resource* manifest = Find(read, kTypeManifest, 1);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->data, Find(kit, kTypeManifest, 1)->data);
    EXPECT_EQ(manifest->language, 1033u);

    const std::optional<Icon> icon = FirstIconGroup(read);
    ASSERT_TRUE(icon);
    // Without a new icon the program's own pictures are the ones to expect, in their old order.
    const Icon want = c.icon ? *c.icon : *FirstIconGroup(kit);
    // An ASSERT, since the loop below indexes both icons by this size.
    ASSERT_EQ(icon->size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(icon->at(i).bytes, want[i].bytes) << i;
      EXPECT_EQ(icon->at(i).width, want[i].width) << i;
      EXPECT_EQ(icon->at(i).bit_count, want[i].bit_count) << i;
    }
    // No picture of the old group is left over.
    const size_t pictures = std::count_if(
        read.begin(), read.end(), [](const Resource& r) { return r.type.number == kTypeIcon; });
    // Counts the icon resources themselves, as a picture no longer named by the group would not
    // show up in FirstIconGroup.
    EXPECT_EQ(pictures, want.size());

    const Resource* version = Find(read, kTypeVersion, 1);
    ASSERT_TRUE(version);
    EXPECT_EQ(version->language, 1033u);
    const VersionInfo info = ReadVersionResource(version->data);
    EXPECT_EQ(info.file_version, c.numbers);
    EXPECT_EQ(info.product_version, c.numbers);
    std::vector<std::pair<std::string, std::string>> strings = Branding(c.version).strings;
    // Empty strings do not survive the round trip: the row without a version has an empty
    // FileVersion and ProductVersion, and neither is read back.
    std::erase_if(strings, [](const auto& s) { return s.second.empty(); });
    EXPECT_EQ(info.strings, strings);
  }
}

// Other resources travel as they were, strings for names and all; several
// languages of the version resource become the one new one.
TEST(PeResourcesTest, KeepsEveryOtherResource) {
  std::vector<Resource> kit = SetupResources();
  Resource named;
  named.type.named = true;
  named.type.name = u"LICENCE";
  named.name.named = true;
  named.name.name = u"TEXT";
  named.language = 1031;
  named.code_page = 1252;
  named.data = "Lizenz";
  kit.push_back(named);
  // A copy, made before push_back can move the vector's elements. It gives the version resource a
  // second language.
  Resource german = *Find(kit, kTypeVersion, 1);
  german.language = 1031;
  kit.push_back(german);
  Resource strings;
  strings.type = ResourceId::Number(6);
  strings.name = ResourceId::Number(7);
  // Large enough that a cut or shifted copy would show in the comparison of its data.
  strings.data = std::string(3000, 's');
  kit.push_back(strings);
  const std::string stub = MakeProgram({.resources = kit});
  // No new icon, so the version is the one thing that is replaced.
  const std::string out = ReplaceResources(stub, {std::nullopt, Branding("1.0")});
  ExpectConsistent(stub, out);
  const std::vector<Resource> read = ReadProgramResources(out);
  size_t versions = 0;
  bool found_named = false;
  for (const Resource& r : read) {
    // The number counts only if the type is not a string, hence both conditions.
    if (r.type.number == kTypeVersion && !r.type.named) ++versions;
    if (r.type.named) {
      EXPECT_EQ(r.type.name, u"LICENCE");
      EXPECT_EQ(r.name.name, u"TEXT");
      EXPECT_EQ(r.language, 1031u);
      EXPECT_EQ(r.code_page, 1252u);
      EXPECT_EQ(r.data, "Lizenz");
      found_named = true;
    }
  }
  // Without this flag the checks in the loop would pass if the named resource were gone, as they
  // would never run.
  EXPECT_TRUE(found_named);
  EXPECT_EQ(versions, 1u);
  ASSERT_TRUE(Find(read, 6, 7));
  EXPECT_EQ(Find(read, 6, 7)->data, strings.data);
  // Named entries first, then numbers ascending, as the loader's search expects.
  EXPECT_TRUE(read.front().type.named);
  EXPECT_TRUE(std::is_sorted(read.begin(), read.end(), [](const Resource& a, const Resource& b) {
    return std::tie(a.type, a.name, a.language) < std::tie(b.type, b.name, b.language);
  }));
}

// A program without an icon gets group 1; a shrinking section moves the
// relocations back.
TEST(PeResourcesTest, AddsAnIconAndShrinks) {
  std::vector<Resource> kit = SetupResources();
  // Pictures and group both go, so the program has no icon at all.
  std::erase_if(kit, [](const Resource& r) {
    return r.type.number == kTypeIcon || r.type.number == kTypeGroupIcon;
  });
  Resource big;
  big.type = ResourceId::Number(kTypeVersion);
  big.name = ResourceId::Number(1);
  big.language = 1033;
  // 20000 characters are 40000 bytes in UTF-16, far more than the new version resource and icon
  // together, so the section must shrink.
  big.data = WriteVersionResource({{}, {}, {{"Comments", std::string(20000, 'c')}}});
  // The usual version resource is removed first, leaving the big one as the only one.
  std::erase_if(kit, [](const Resource& r) { return r.type.number == kTypeVersion; });
  kit.push_back(big);
  const std::string stub = MakeProgram({.resources = kit});
  const Icon icon{Picture(48, PngPicture(48, "only"))};
  const std::string out = ReplaceResources(stub, {icon, Branding("1")});
  // The freed space has to leave the file, not stay behind as padding.
  EXPECT_LT(out.size(), stub.size());
  ExpectConsistent(stub, out);
  const std::vector<Resource> read = ReadProgramResources(out);
  ASSERT_TRUE(Find(read, kTypeGroupIcon, 1));
  ASSERT_TRUE(FirstIconGroup(read));
  EXPECT_EQ(FirstIconGroup(read)->at(0).bytes, icon[0].bytes);
}

TEST(PeResourcesTest, RefusesWhatItCannotRewrite) {
  const std::vector<Resource> kit = SetupResources();
  struct Case {
    const char* name;
    // A function, so that the program is made inside the try block and an error from making it is
    // caught as well.
    std::function<std::string()> make;
    const char* problem;  // part of the error
  } cases[] = {
      {"signed", [&] { return MakeProgram({.resources = kit, .certificate = "cert"}); },
       "signature"},
      {"bytes after the last section",
       [&] { return MakeProgram({.resources = kit, .trailing = "appended"}); }, "after its last"},
      {"a symbol table", [&] { return MakeProgram({.resources = kit, .symbol_table = 0x400}); },
       "symbol table"},
      {"a section after the resources that stays",
       [&] { return MakeProgram({.resources = kit, .relocation_flags = 0x40000040}); },
       "not discardable"},
      {"no resources", [&] { return MakeProgram({}); }, "no resources"},
      {"not a program", [] { return std::string("MZ but nothing more"); }, "not a Windows program"},
      {"text", [] { return std::string(4096, 't'); }, "not a Windows program"},
      {"relocations that fix up the resources",
       [&] {
         std::string p = MakeProgram({.resources = kit});
         const PeImage image = ReadPeImage(p, p.size());
         const PeSection& relocations = image.sections.back();
         // The page is stored with its low byte first, as 00 10 00 00, so changing the second byte
         // turns 0x1000 into 0x2000. The four bytes of code fill one page, which puts the
         // resources at 0x2000.
         p[relocations.raw_offset + 1] = 0x20;  // page 0x2000: the resource section
         return p;
       },
       "fix up the resource section"},
      {"overlapping sections",
       [&] {
         std::string p = MakeProgram({.resources = kit});
         const PeImage image = ReadPeImage(p, p.size());
         // The size in memory follows the 8-byte name, and byte 9 is its second byte: 4 becomes
         // 0x1204. From 0x1000 the code then reaches 0x2204, past the resources' start at 0x2000.
         p[image.sections[0].header_at + 9] = 0x12;  // the code's size reaches into the resources
         return p;
       },
       "overlaps"},
      {"a section past the file's end",
       [&] {
         std::string p = MakeProgram({.resources = kit});
         // One byte is enough: the last section is padded to its full size in the file, so the
         // file has no slack.
         return p.substr(0, p.size() - 1);
       },
       "runs past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReplaceResources(c.make(), {std::nullopt, Branding("1")});
      // Reached when nothing was thrown. It records a failure and lets the remaining rows run.
      ADD_FAILURE() << "not refused";
    } catch (const ResourceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
}

// A resource section as a hostile program could hold it: every problem is
// refused with an error, and nothing outside the section's bytes is read.
TEST(PeResourcesTest, RefusesHostileTrees) {
  // A directory's header is 16 bytes: 12 that are left zero here, then the counts of named and
  // numbered entries. The counts are independent of the entries that follow, so a row can claim
  // more than it holds.
  const auto directory = [](uint16_t named, uint16_t numbered) {
    std::string d(12, '\0');
    ByteWriter w(d);
    w.U16(named);
    w.U16(numbered);
    return d;
  };
  // Entries are 8 bytes long. The top bit of the offset says that it leads to another directory
  // and not to a data entry; the top bit of the name says that it is the offset of a string.
  const auto entry = [](uint32_t name, uint32_t offset) {
    std::string e;
    ByteWriter w(e);
    w.U32(name);
    w.U32(offset);
    return e;
  };
  // A data entry holds an image address, not an offset in the section: the section's address has
  // to be subtracted to find the bytes.
  const auto data = [](uint32_t address, uint32_t size) {
    std::string e;
    ByteWriter w(e);
    w.U32(address), w.U32(size), w.U32(0), w.U32(0);
    return e;
  };
  constexpr uint32_t kSub = 0x80000000;
  // A good tree: root at 0, names at 24, languages at 48, the data entry at
  // 72, the data at 88 (section address 0x1000).
  const std::string good = directory(0, 1) + entry(16, kSub | 24) + directory(0, 1) +
                           entry(1, kSub | 48) + directory(0, 1) + entry(1033, 72) +
                           data(0x1000 + 88, 4) + "DATA";
  // The unharmed tree must read first, or the rows made from its parts could be refused for some
  // other reason.
  ASSERT_EQ(ReadResourceTree(good, 0x1000, 0).at(0).data, "DATA");

  // The address 0xFFFFFFFF with size 2 ends at 1 in 32 bits, so a sum of that width would look
  // harmless. In the last row four leaves share one data entry of 60 bytes and claim 240, while
  // the whole section has 172: small files must not unfold into large amounts of data. In the loop
  // row the root names itself, at offset 0.
  struct Case {
    const char* name;
    std::string section;
    const char* problem;
  } cases[] = {
      {"entries past the end", directory(0, 9) + entry(16, kSub | 24), "runs past"},
      {"a loop", directory(0, 1) + entry(16, kSub | 0), "twice"},
      {"a directory past the end", directory(0, 1) + entry(16, kSub | 4000), "runs past"},
      {"a name past the end", directory(1, 0) + entry(0x80000000 | 20, kSub | 24) + "\xFF\x7F",
       "runs past"},
      {"a leaf at the top", directory(0, 1) + entry(16, 24) + data(0x1000, 4), "three levels"},
      {"a fourth level",
       directory(0, 1) + entry(16, kSub | 24) + directory(0, 1) + entry(1, kSub | 48) +
           directory(0, 1) + entry(1033, kSub | 72) + directory(0, 0),
       "three levels"},
      {"data past the end", good.substr(0, 72) + data(0x1000 + 88, 5) + "DATA", "runs past"},
      {"data before the section", good.substr(0, 72) + data(0x0FFF, 4) + "DATA", "before"},
      {"data of an address that wraps", good.substr(0, 72) + data(0xFFFFFFFF, 2) + "DATA",
       "runs past"},
      {"one leaf twice",
       directory(0, 1) + entry(16, kSub | 24) + directory(0, 1) + entry(1, kSub | 48) +
           directory(0, 2) + entry(1033, 80) + entry(1033, 80) + data(0x1000 + 96, 4) + "DATA",
       "twice"},
      {"shared data claiming more than the section",
       directory(0, 1) + entry(16, kSub | 24) + directory(0, 1) + entry(1, kSub | 48) +
           directory(0, 4) + entry(1, 96) + entry(2, 96) + entry(3, 96) + entry(4, 96) +
           data(0x1000 + 112, 60) + std::string(60, 'x'),
       "more data"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadResourceTree(c.section, 0x1000, 0);
      ADD_FAILURE() << "not refused";
    } catch (const ResourceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
  // Cut anywhere, or with any one byte changed, the setup's own tree reads or
  // is refused; a copy of exactly its size makes a read past the end show
  // under a memory checker.
  const std::string real = WriteResourceTree(SetupResources(), 0x5000);
  // The address passed in must be the one the tree was written for, as its data entries hold
  // addresses. Every shorter length has to be refused, not just survived.
  for (size_t size = 0; size < real.size(); ++size) {
    const std::string cut = real.substr(0, size);
    EXPECT_THROW(ReadResourceTree(cut, 0x5000, 0), ResourceError) << size;
  }
  for (size_t at = 0; at < real.size(); ++at) {
    std::string flipped = real;
    // The exclusive or with a value other than 0 makes sure that the byte really changes.
    flipped[at] = static_cast<char>(flipped[at] ^ 0xA5);
    // Either outcome is fine, as a changed byte may lie in a picture or a text. An exception of
    // another type is not caught and fails the test.
    try {
      ReadResourceTree(flipped, 0x5000, 0);
    } catch (const ResourceError&) {
    }
  }
}

TEST(PeResourcesTest, IconFiles) {
  const std::string png = PngPicture(32, "png");
  const std::string bitmap = BitmapPicture(16, "bmp");
  // The directory's planes and bits left 0, as some icon makers write PNG entries.
  IconImage bare = Picture(32, png);
  // The reader must then take both values from the picture itself.
  bare.planes = bare.bit_count = 0;
  IconImage bare_bitmap = Picture(16, bitmap);
  bare_bitmap.planes = bare_bitmap.bit_count = 0;
  const Icon read = ReadIconFile(testing::IconFile({bare, bare_bitmap}));
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[0].bytes, png);
  EXPECT_EQ(read[0].planes, 1);
  // The PNG's header gives 8 bits for each channel, and colour type 6 has four channels.
  EXPECT_EQ(read[0].bit_count, 32) << "8 bits of 4 channels";
  EXPECT_EQ(read[1].bytes, bitmap);
  // Taken from the bitmap's own header, since the directory said 0.
  EXPECT_EQ(read[1].bit_count, 32);

  const std::string good = testing::IconFile({Picture(32, png)});
  std::string cursor = good;
  // The low byte of the type field, which makes the file a cursor.
  cursor[2] = 2;
  std::string past = good;
  // The size lies 8 bytes into the first entry, after the 6-byte header. The picture has 32 bytes
  // and now claims 255, in a file of 54.
  past[6 + 8] = static_cast<char>(0xFF);  // the picture's size
  std::string overflow = good;
  // An offset of 0xFFFFFFFF, to which the size cannot be added in 32 bits without wrapping round.
  for (int i = 0; i < 4; ++i) overflow[6 + 12 + i] = static_cast<char>(0xFF);  // its offset
  // Two entries of the same picture: together more bytes than the file.
  const std::string big = PngPicture(32, std::string(100, 'x'));
  std::string shared = testing::IconFile({Picture(32, big), Picture(32, big)});
  // Copies the first entry's offset, at 18, over the second's, at 34. The second copy of the
  // picture is then cut off, so both entries name the same 129 bytes and claim 258 in a file of
  // 167.
  shared.replace(6 + 16 + 12, 4, shared.substr(6 + 12, 4));
  shared.resize(shared.size() - big.size());
  struct Case {
    const char* name;
    // Two rows are cut from the good file: its first 4 bytes with a count of 0 give a file without
    // pictures, and 21 bytes end one short of the single entry's end.
    std::string file;
    const char* problem;
  } cases[] = {
      {"empty", "", "not an icon file"},
      {"a cursor", cursor, "not an icon file"},
      {"no picture", good.substr(0, 4) + std::string(2, '\0'), "no picture"},
      {"entries cut short", good.substr(0, 6 + 15), "too short"},
      {"a picture past the end", past, "outside the file"},
      {"an offset past the end", overflow, "outside the file"},
      {"pictures that share their bytes", shared, "overlap"},
      {"neither PNG nor bitmap", testing::IconFile({Picture(16, "GIF89a...")}),
       "neither PNG nor bitmap"},
      {"a PNG without its header", testing::IconFile({Picture(16, png.substr(0, 12))}),
       "without its header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      ReadIconFile(c.file);
      ADD_FAILURE() << "not refused";
    } catch (const ResourceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
}

// The icon group of a program that is not ours: what it names must be there,
// once each.
TEST(PeResourcesTest, IconGroupsOfPrograms) {
  // Puts a group with these numbers in place of the usual one, while pictures 1 and 2 stay. `cut`
  // takes bytes off the group's end: 1 leaves the last entry incomplete, and 6 with no numbers
  // leaves nothing at all.
  const auto group_naming = [](std::vector<uint16_t> numbers, size_t cut = 0) {
    std::vector<Resource> resources = SetupResources(2);
    std::string group;
    ByteWriter w(group);
    w.U16(0), w.U16(1), w.U16(static_cast<uint16_t>(numbers.size()));
    for (const uint16_t n : numbers) {
      // The size of 10 is not that of the pictures: the bytes are expected to come whole from the
      // picture's own resource.
      w.U8(16), w.U8(16), w.U8(0), w.U8(0), w.U16(1), w.U16(32), w.U32(10), w.U16(n);
    }
    group.resize(group.size() - cut);
    for (Resource& r : resources) {
      if (r.type.number == kTypeGroupIcon) r.data = group;
    }
    return resources;
  };
  // The pictures follow the group's order and not their numbers, so number 2 comes first here.
  EXPECT_EQ(FirstIconGroup(group_naming({2, 1}))->at(0).bytes, PngPicture(32, "kit picture 2"));
  // No icon group is not an error, it gives no icon.
  EXPECT_FALSE(FirstIconGroup({}));
  struct Case {
    const char* name;
    std::vector<Resource> resources;
    const char* problem;
  } cases[] = {
      {"a picture twice", group_naming({1, 2, 1}), "twice"},
      {"a picture that is not there", group_naming({1, 3}), "not there"},
      {"entries cut short", group_naming({1, 2}, 1), "holds fewer"},
      {"no header", group_naming({}, 6), "shorter than its header"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      FirstIconGroup(c.resources);
      ADD_FAILURE() << "not refused";
    } catch (const ResourceError& e) {
      EXPECT_NE(std::string(e.what()).find(c.problem), std::string::npos) << e.what();
    }
  }
}

// One to four decimal numbers of up to 65535, with dots between them; leading zeros do no harm.
// Anything else gives four zeros and never a part of the numbers: "1.2 beta" is not read as 1.2.
// The value of twenty nines does not fit in 64 bits, so it must not wrap into a number that
// passes.
TEST(PeResourcesTest, VersionNumbers) {
  struct Case {
    const char* text;
    VersionNumbers numbers;
  } cases[] = {
      {"1", {1, 0, 0, 0}},
      {"1.2.3.4", {1, 2, 3, 4}},
      {"01.002", {1, 2, 0, 0}},
      {"65535.0", {65535, 0, 0, 0}},
      {"65536", {}},
      {"1.2.3.4.5", {}},
      {"", {}},
      {"1.", {}},
      {".1", {}},
      {"1..2", {}},
      {"1.2 beta", {}},
      {"v1.2", {}},
      {" 1.2", {}},
      {"1,2", {}},
      {"99999999999999999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseVersionNumbers(c.text), c.numbers) << c.text;
}

// Text in the version resource: UTF-8 of every kind in, the same out, with
// what is not UTF-8 becoming U+FFFD; the blocks as Windows lays them out.
TEST(PeResourcesTest, VersionText) {
  // The order of the strings is not alphabetical, and the comparison at the end expects it back as
  // given.
  VersionInfo info;
  info.file_version = {1, 2, 3, 4};
  info.product_version = {5, 6, 7, 8};
  // Characters of two, three and four bytes. The last one needs two units in UTF-16, so it tests
  // the surrogate pairs both ways.
  info.strings = {{"ProductName", "J\xC3\xBCrgen's \xE2\x82\xAC Synth \xF0\x9F\x8E\xB9"},
                  {"CompanyName", "bad \xFF byte"},
                  {"Comments", ""},
                  {"FileDescription", "odd"}};
  const std::string bytes = WriteVersionResource(info);
  ByteReader header(bytes);
  // The resource starts with its own whole length, then the length of its value, then the kind of
  // value.
  EXPECT_EQ(header.U16(), bytes.size());
  EXPECT_EQ(header.U16(), 52) << "the fixed information's size";
  EXPECT_EQ(header.U16(), 0) << "binary";
  const VersionInfo read = ReadVersionResource(bytes);
  EXPECT_EQ(read.file_version, info.file_version);
  EXPECT_EQ(read.product_version, info.product_version);
  // The empty "Comments" is not in the list, as empty strings are left out. EF BF BD is U+FFFD,
  // which replaces the single bad byte and leaves the text around it as it was.
  const std::vector<std::pair<std::string, std::string>> want = {
      {"ProductName", "J\xC3\xBCrgen's \xE2\x82\xAC Synth \xF0\x9F\x8E\xB9"},
      {"CompanyName", "bad \xEF\xBF\xBD byte"},
      {"FileDescription", "odd"}};
  EXPECT_EQ(read.strings, want);
  // Cut anywhere, the resource reads or is refused.
  for (size_t size = 0; size < bytes.size(); ++size) {
    // A shortened resource may still read, so no exception is demanded, but an error has to be a
    // ResourceError.
    try {
      ReadVersionResource(bytes.substr(0, size));
    } catch (const ResourceError&) {
    }
  }
  // Half of a surrogate pair has no UTF-8 form, so it becomes one U+FFFD.
  EXPECT_EQ(Utf8FromUtf16(u"\xD800 lone"), "\xEF\xBF\xBD lone");
  // C0 AF is a two-byte spelling of "/", which UTF-8 forbids. It must not turn into a slash; each
  // of the two bytes becomes a U+FFFD.
  EXPECT_EQ(Utf16FromUtf8("\xC0\xAF overlong"), u"\xFFFD\xFFFD overlong");
}

}  // namespace
}  // namespace zipsetup
