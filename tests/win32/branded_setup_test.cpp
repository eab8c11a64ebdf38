// A setup that zipsetup built with a publisher's icon and version, read by
// the system as Explorer reads it: the icon extracted from the file and
// loaded from its resources at each size, the version information's strings
// and numbers.
// Usage: win32_branded_setup_test SETUP_EXE TITLE VERSION PUBLISHER [gtest options]
// The icon is a solid square of kIconColour (tests/tools/branded_setup_check.py).
#include <gtest/gtest.h>
#include <shellapi.h>
#include <windows.h>

#include <string>
#include <vector>

#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {
namespace {

// Compared for exact equality. A COLORREF keeps red in its lowest byte, so this value is
// 0x00409020.
constexpr COLORREF kIconColour = RGB(0x20, 0x90, 0x40);

// Filled in by wmain before the tests run. The path stays wide for the system calls; the others
// are narrow, to compare with what Narrow returns.
std::wstring g_setup;
std::string g_title, g_version, g_publisher;

// Tells UniqueAny which value means "no handle" and how to release a real one, as do the two
// traits types after it.
struct DataFileTraits {
  using Type = HMODULE;
  static Type Invalid() { return nullptr; }
  static void Close(Type m) { FreeLibrary(m); }
};

// For icons the caller owns, as those from ExtractIconExW and from LoadImageW without LR_SHARED
// are.
struct IconTraits {
  using Type = HICON;
  static Type Invalid() { return nullptr; }
  static void Close(Type icon) { DestroyIcon(icon); }
};

struct BitmapTraits {
  using Type = HBITMAP;
  static Type Invalid() { return nullptr; }
  static void Close(Type bitmap) { DeleteObject(bitmap); }
};

// The colour at the middle of `icon`, and its size in `size`.
COLORREF MiddleColour(HICON icon, int& size) {
  ICONINFO info{};
  // CLR_INVALID has its top byte set, which RGB() leaves at zero, so a failure can never pass for
  // a colour.
  if (!GetIconInfo(icon, &info)) return CLR_INVALID;
  // GetIconInfo makes new bitmaps that the caller must delete. Both are owned from here on, so
  // every return below frees them, the unread mask included.
  UniqueAny<BitmapTraits> colour(info.hbmColor), mask(info.hbmMask);
  BITMAP bitmap{};
  // A black and white icon has no colour bitmap and fails here, leaving `size` as the caller set
  // it.
  if (!colour || !GetObjectW(colour.get(), sizeof bitmap, &bitmap)) return CLR_INVALID;
  size = bitmap.bmWidth;
  BITMAPINFO want{};
  want.bmiHeader.biSize = sizeof want.bmiHeader;
  want.bmiHeader.biWidth = bitmap.bmWidth;
  want.bmiHeader.biHeight = -bitmap.bmHeight;  // top row first
  want.bmiHeader.biPlanes = 1;
  want.bmiHeader.biBitCount = 32;
  want.bmiHeader.biCompression = BI_RGB;
  // At 32 bits a pixel the rows need no padding, so pixel (x, y) is at y * width + x.
  std::vector<RGBQUAD> pixels(static_cast<size_t>(bitmap.bmWidth) * bitmap.bmHeight);
  HDC screen = GetDC(nullptr);
  const int rows =
      GetDIBits(screen, colour.get(), 0, bitmap.bmHeight, pixels.data(), &want, DIB_RGB_COLORS);
  ReleaseDC(nullptr, screen);
  if (rows != bitmap.bmHeight) return CLR_INVALID;
  // For a 32 pixel icon this is row 16, column 16: index 16 * 32 + 16 = 528.
  const RGBQUAD middle =
      pixels[static_cast<size_t>(bitmap.bmHeight / 2) * bitmap.bmWidth + bitmap.bmWidth / 2];
  return RGB(middle.rgbRed, middle.rgbGreen, middle.rgbBlue);
}

TEST(BrandedSetupTest, ExplorerExtractsThePublishersIcon) {
  // With index -1 and no arrays the call extracts nothing and returns how many icons the file has.
  ASSERT_GE(ExtractIconExW(g_setup.c_str(), -1, nullptr, nullptr, 0), 1u) << "no icon to extract";
  HICON large = nullptr, small = nullptr;
  // The count covers both arrays: one large and one small icon make 2.
  ASSERT_EQ(ExtractIconExW(g_setup.c_str(), 0, &large, &small, 1), 2u);
  UniqueAny<IconTraits> large_icon(large), small_icon(small);
  // The loop borrows the raw handles; the two wrappers above still own them. The sizes are the
  // system's choice, so they appear in the message but aren't checked.
  for (HICON icon : {large, small}) {
    int size = 0;
    EXPECT_EQ(MiddleColour(icon, size), kIconColour) << "the " << size << " pixel icon";
  }
}

TEST(BrandedSetupTest, EverySizeOfTheIconLoads) {
  // Mapped as data, the setup's resources can be read without any of its code running.
  UniqueAny<DataFileTraits> module(LoadLibraryExW(
      g_setup.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE));
  ASSERT_TRUE(module);
  // The 16 pixel picture is a bitmap, the others PNG.
  for (const int want : {16, 32, 48}) {
    UniqueAny<IconTraits> icon(static_cast<HICON>(
        LoadImageW(module.get(), MAKEINTRESOURCEW(1), IMAGE_ICON, want, want, LR_DEFAULTCOLOR)));
    ASSERT_TRUE(icon) << want;
    int size = 0;
    EXPECT_EQ(MiddleColour(icon.get(), size), kIconColour) << want;
    EXPECT_EQ(size, want);
  }
}

TEST(BrandedSetupTest, TheVersionInformationIsThePublishers) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(g_setup.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::vector<char> info(size);
  ASSERT_TRUE(GetFileVersionInfoW(g_setup.c_str(), 0, size, info.data()));
  // Looks a string up in the one table for this language and code page. A missing or empty entry
  // gives "(none)", so the comparison fails with a readable value.
  const auto text = [&](const wchar_t* name) {
    void* value = nullptr;
    UINT length = 0;
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueW(info.data(), path.c_str(), &value, &length) || length == 0) {
      return std::string("(none)");
    }
    // `value` points into `info`, so the text is copied out rather than handed on as a pointer.
    return Narrow(static_cast<const wchar_t*>(value));
  };
  EXPECT_EQ(text(L"ProductName"), g_title);
  EXPECT_EQ(text(L"FileDescription"), g_title + " Setup");
  EXPECT_EQ(text(L"ProductVersion"), g_version);
  EXPECT_EQ(text(L"FileVersion"), g_version);
  EXPECT_EQ(text(L"CompanyName"), g_publisher);
  void* value = nullptr;
  UINT length = 0;
  // The path "\\" selects the root block, which holds the fixed numeric fields instead of strings.
  ASSERT_TRUE(VerQueryValueW(info.data(), L"\\", &value, &length));
  ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  const std::string numbers = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                              std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." +
                              std::to_string(LOWORD(fixed->dwFileVersionLS));
  EXPECT_EQ(numbers, g_version) << "a version of four numbers";
  EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
  EXPECT_EQ(fixed->dwProductVersionLS, fixed->dwFileVersionLS);
  EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));
}

}  // namespace
}  // namespace zipsetup::win32

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // InitGoogleTest has already removed the options it knows from argv, so this counts the
  // program's name and the four arguments.
  if (argc < 5) {
    std::fputs("usage: win32_branded_setup_test SETUP_EXE TITLE VERSION PUBLISHER\n", stderr);
    return 2;
  }
  zipsetup::win32::g_setup = argv[1];
  zipsetup::win32::g_title = zipsetup::win32::Narrow(argv[2]);
  zipsetup::win32::g_version = zipsetup::win32::Narrow(argv[3]);
  zipsetup::win32::g_publisher = zipsetup::win32::Narrow(argv[4]);
  return RUN_ALL_TESTS();
}
