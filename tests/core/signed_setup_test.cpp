// A self-contained setup signed after it was built: the signing tool names
// the signature in the program's header and puts it after the package, so
// the package ends before the file does. The program images here are small
// stand-ins with just the headers that say where a signature lies.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "core/reader_fixtures.h"
#include "core/test_util.h"
#include "package/archive_reader.h"
#include "package/locator.h"
#include "package/marker.h"
#include "package/pe_signature.h"
#include "package/self_contained.h"
#include "system/file.h"

namespace zipsetup {
namespace {

using testing::ReadWholeFile;
using testing::ScratchDir;
using testing::Set16At;
using testing::Set32At;
using testing::WriteWholeFile;

constexpr size_t kPeAt = 0x80;

// A program image: the DOS header pointing at the PE header, an optional
// header of the given magic (0x10B or 0x20B) with `directories` data
// directories, and the marker once in its data.
std::string Image(uint16_t magic = 0x20B, uint32_t directories = 16) {
  std::string image(0x400, '\0');
  image[0] = 'M';
  image[1] = 'Z';
  Set32At(image, 0x3C, kPeAt);
  image.replace(kPeAt, 4, std::string("PE\0\0", 4));
  const bool plus = magic == 0x20B;
  const size_t count_at = plus ? 108 : 92;
  Set16At(image, kPeAt + 20, static_cast<uint16_t>(count_at + 4 + 8 * directories));
  Set16At(image, kPeAt + 24, magic);
  Set32At(image, kPeAt + 24 + count_at, directories);
  image.replace(0x300, kPackageMarkerSize, PackageMarker());
  return image;
}

// Where the image's attribute certificate table entry is.
size_t CertificateEntry(const std::string& image) {
  const bool plus = testing::Get16At(image, kPeAt + 24) == 0x20B;
  return kPeAt + 24 + (plus ? 112 : 96) + 4 * 8;
}

struct Signed {
  std::string file;
  std::string package;  // the bytes between the marker and the signature
};

// What a signing tool makes of `image` + marker + `package`: zero padding to a
// multiple of 8, then a signature of `signature_size` bytes, named in the
// header.
Signed Sign(std::string image, const std::string& package, size_t signature_size,
            const std::string& signature_fill = "sig") {
  std::string file = image + std::string(PackageMarker()) + package;
  file.resize((file.size() + 7) / 8 * 8, '\0');
  const size_t padded_package = file.size() - image.size() - kPackageMarkerSize;
  const size_t table = file.size();
  std::string signature;
  while (signature.size() < signature_size) signature += signature_fill;
  signature.resize(signature_size);
  file += signature;
  Set32At(file, CertificateEntry(file), static_cast<uint32_t>(table));
  Set32At(file, CertificateEntry(file) + 4, static_cast<uint32_t>(signature_size));
  return {file, file.substr(image.size() + kPackageMarkerSize, padded_package)};
}

std::optional<int64_t> SignatureOf(const std::string& bytes) {
  ScratchDir dir;
  WriteWholeFile(dir.Join("f.exe"), bytes);
  File file = File::Open(dir.Join("f.exe"), File::Mode::kRead);
  return TrailingSignatureStart(file, file.Size().ValueOrThrow());
}

TEST(SignedSetupTest, WhereTheSignatureStarts) {
  const std::string package = "PK\x03\x04 package bytes, 29 long";
  const Signed pe32plus = Sign(Image(0x20B), package, 1000);
  const Signed pe32 = Sign(Image(0x10B), package, 1000);
  const int64_t table = static_cast<int64_t>(pe32plus.file.size()) - 1000;

  std::string elsewhere = pe32plus.file + "appended after signing";
  std::string few_directories = Sign(Image(0x20B, 4), package, 1000).file;
  std::string not_a_program = pe32plus.file;
  not_a_program[0] = 'X';
  std::string other_magic = pe32plus.file;
  Set16At(other_magic, kPeAt + 24, 0x107);
  std::string unsigned_program = Image() + std::string(PackageMarker()) + package;
  std::string header_cut = pe32plus.file.substr(0, kPeAt + 30);

  struct Case {
    const char* name;
    const std::string& file;
    std::optional<int64_t> want;
  } cases[] = {
      {"64-bit program", pe32plus.file, table},
      {"32-bit program", pe32.file, table},
      {"bytes appended after the signature", elsewhere, std::nullopt},
      {"no certificate directory", few_directories, std::nullopt},
      {"not a program", not_a_program, std::nullopt},
      {"unknown optional header", other_magic, std::nullopt},
      {"not signed", unsigned_program, std::nullopt},
      {"header cut short", header_cut, std::nullopt},
      {"empty file", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SignatureOf(c.file), c.want);
  }
}

TEST(SignedSetupTest, TheSetupReadsThePackageWithoutTheSignature) {
  ScratchDir dir;
  const std::string package = testing::MakePackage({testing::FileEntry("Info.txt", "Title=A")});
  const Signed setup = Sign(Image(), package, 5000);
  WriteWholeFile(dir.Join("Setup.exe"), setup.file);

  const PackageLocation location = LocatePackage(dir.Join("Setup.exe"));
  ASSERT_TRUE(location.appended);
  EXPECT_EQ(ReadWholeFile(location.path)
                .substr(static_cast<size_t>(location.start),
                        static_cast<size_t>(location.end - location.start)),
            setup.package);
  // The padding before the signature does not keep the reader from the package.
  ArchiveReader reader;
  reader.SetPassword(testing::kTestPassword);
  reader.SetFileName(location.path, location.start, location.end);
  ASSERT_EQ(reader.ItemCount(), 1);
  std::string manifest;
  reader.UnpackItemToStream("Info.txt", manifest);
  EXPECT_EQ(manifest, "Title=A");
}

TEST(SignedSetupTest, ToolsOpenASignedSetupWhateverTheSignatureHolds) {
  const std::string package = testing::MakePackage(
      {testing::FileEntry("Info.txt", "Title=A"), testing::FileEntry("app.exe", "program")});
  // A signature longer than the end record's comment could be, and one that
  // holds what looks like an end record: neither may pass for the package's.
  const std::string fake_end = std::string("PK\x05\x06", 4) + std::string(18, '\0');
  struct Case {
    const char* name;
    Signed setup;
  } cases[] = {
      {"short signature", Sign(Image(), package, 3000)},
      {"signature beyond the end record's reach", Sign(Image(), package, 70000)},
      {"signature holding an end record", Sign(Image(), package, 3000, fake_end)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    WriteWholeFile(dir.Join("Signed.exe"), c.setup.file);
    ArchiveReader reader;
    reader.SetPassword(testing::kTestPassword);
    ASSERT_NO_THROW(OpenPackageOrSetup(reader, dir.Join("Signed.exe")));
    ASSERT_EQ(reader.ItemCount(), 2);
    std::string program;
    reader.UnpackItemToStream("app.exe", program);
    EXPECT_EQ(program, "program");
    EXPECT_TRUE(reader.FailedItems().empty());
  }
}

}  // namespace
}  // namespace zipsetup
