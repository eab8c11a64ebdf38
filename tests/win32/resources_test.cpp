// The resources of Setup.exe and uninstall.exe, read from the built file as
// data: the program manifest, the version information and the icon.
// Usage: win32_resources_test PATH_TO_EXE [gtest options]
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "build_settings.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {
namespace {

// Set once by wmain before the tests run; empty when no path was given, which SetUp reports in
// each test.
std::wstring g_setup_exe;

// Tells UniqueAny how to hold a module: null, which LoadLibraryExW returns on failure, means none,
// and FreeLibrary releases it.
struct DataFileTraits {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static void Close(Type m) { FreeLibrary(m); }
};

// Each test loads the file anew and releases it with its fixture.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(g_setup_exe.empty()) << "give the path of Setup.exe";
    // Loaded this way, none of the file's code runs. The handle serves for reading resources, not
    // for finding functions.
    module_.reset(LoadLibraryExW(g_setup_exe.c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
    ASSERT_TRUE(module_) << "cannot load " << Narrow(g_setup_exe) << " as data";
  }
  // Returns a copy of the resource's bytes, or an empty string if there is none. The length comes
  // from SizeofResource because the data may contain zero bytes and need not end in one. The
  // locked memory belongs to the module and is not freed here.
  std::string Resource(const wchar_t* type, const wchar_t* name) {
    HRSRC found = FindResourceW(module_.get(), name, type);
    if (!found) return {};
    HGLOBAL loaded = LoadResource(module_.get(), found);
    const auto* bytes = static_cast<const char*>(LockResource(loaded));
    return bytes ? std::string(bytes, SizeofResource(module_.get(), found)) : std::string();
  }
  UniqueAny<DataFileTraits> module_;
};

TEST_F(ResourcesTest, TheManifestAsksForWhatTheProgramNeeds) {
  // Windows looks for a program's own manifest under id 1.
  const std::string manifest = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
  ASSERT_FALSE(manifest.empty());
  for (const char* want : {
           "level=\"asInvoker\"", "name=\"Microsoft.Windows.Common-Controls\" version=\"6.0.0.0\"",
           // Sharp at every display scale: per monitor where the system can,
           // else at the system's scale.
           ">true/pm</dpiAware>", ">PerMonitorV2, PerMonitor</dpiAwareness>",
           ">false</longPathAware>",
           "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  // Vista
           "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  // 10
       }) {
    // A plain text search: attribute order and spacing in the manifest must match these strings
    // exactly.
    EXPECT_NE(manifest.find(want), std::string::npos) << want;
  }
  size_t systems = 0;
  // The ++at steps past the start of each match; without it the search would find the same one
  // forever.
  for (size_t at = 0; (at = manifest.find("<supportedOS ", at)) != std::string::npos; ++at) {
    ++systems;
  }
  EXPECT_EQ(systems, 5u) << "Vista, 7, 8, 8.1 and 10";
}

TEST_F(ResourcesTest, TheVersionInformationNamesProductAndBuildVersion) {
  DWORD ignored = 0;
  // Reads the file by its path, not through module_. A size of 0 means it has no version
  // information.
  const DWORD size = GetFileVersionInfoSizeW(g_setup_exe.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(g_setup_exe.c_str(), 0, size, info.data()));
  const auto text = [&](const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    // The strings lie in a block named by language and code page. If the file used another block,
    // every text would come back empty.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    // The value points into info and is not freed separately.
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0)
      return std::string();
    return Narrow(static_cast<const wchar_t*>(value));
  };
  EXPECT_EQ(text(L"ProductName"), "ZipSetup");
  EXPECT_EQ(text(L"ProductVersion"), settings::kVersion);
  EXPECT_EQ(text(L"FileVersion"), settings::kVersion);
  EXPECT_EQ(text(L"CompanyName"), settings::kPublisher);
  // The program's own name: "Setup.exe", "uninstall.exe".
  const std::wstring& path = g_setup_exe;
  // Takes what follows the last separator: in "out\Setup.exe" it is at 3, so the name starts at 4.
  // With no separator, npos + 1 wraps to 0 and the whole path is the name.
  EXPECT_EQ(text(L"OriginalFilename"), Narrow(path.substr(path.find_last_of(L"\\/") + 1)));
}

TEST_F(ResourcesTest, TheIconComesInThreeSizesWithAlpha) {
  HICON loaded = static_cast<HICON>(
      LoadImageW(module_.get(), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, LR_DEFAULTCOLOR));
  ASSERT_TRUE(loaded);
  DestroyIcon(loaded);
  const std::string group = Resource(RT_GROUP_ICON, MAKEINTRESOURCEW(1));
  // A 6 byte header, then 14 bytes for each image: at least 48 for three.
  ASSERT_GE(group.size(), 6u + 3 * 14);
  EXPECT_EQ(static_cast<unsigned char>(group[4]), 3) << "three images";
  for (int i = 0; i < 3; ++i) {
    // The entries start at 6, 20 and 34 and must run from small to large. Bytes 12 and 13 hold the
    // image's resource id, low byte first: 5 and 1 would give 261.
    const unsigned char* entry = reinterpret_cast<const unsigned char*>(group.data()) + 6 + 14 * i;
    const int sizes[] = {16, 32, 48};
    const int size = sizes[i];
    EXPECT_EQ(entry[0], size);
    EXPECT_EQ(entry[6], 32) << "32 bits per pixel";
    // Each image, bitmap or PNG, must make an icon of its own size.
    const std::string image = Resource(RT_ICON, MAKEINTRESOURCEW(entry[12] | entry[13] << 8));
    ASSERT_FALSE(image.empty()) << size;
    HICON icon = CreateIconFromResourceEx(reinterpret_cast<BYTE*>(const_cast<char*>(image.data())),
                                          static_cast<DWORD>(image.size()), TRUE, 0x00030000, size,
                                          size, LR_DEFAULTCOLOR);
    ASSERT_TRUE(icon) << "the " << size << " pixel image cannot be read";
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    EXPECT_TRUE(GetObjectW(info.hbmColor, sizeof(colour), &colour));
    EXPECT_EQ(colour.bmWidth, size);
    EXPECT_EQ(colour.bmHeight, size);
    // GetIconInfo makes new bitmaps that the caller must delete, apart from the icon itself. An
    // icon without colour has no colour bitmap.
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    DestroyIcon(icon);
  }
}

}  // namespace
}  // namespace zipsetup::win32

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has removed its own options from argv by now, so the path is the first argument
  // left, even if options came before it.
  if (argc > 1) zipsetup::win32::g_setup_exe = argv[1];
  return RUN_ALL_TESTS();
}
