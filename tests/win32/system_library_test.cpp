// The system's DLLs loaded at run time (system_library_win32.h), in a program
// that carries Setup.exe's manifest: a DLL beside the program is never taken,
// and comctl32 comes in the version the manifest names.
// Usage: win32_system_library_test PLANTED_DLL [gtest options], where
// PLANTED_DLL is any DLL that lies neither in the system folder nor beside
// this program: the tests copy it beside the program under new names.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <commctrl.h>
#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "system/win32/system_library_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"
#include "test_paths.h"

namespace zipsetup::win32 {
namespace {

std::wstring g_planted_dll;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

std::wstring ModulePath(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  return std::wstring(path, GetModuleFileNameW(module, path, MAX_PATH));
}

std::wstring SystemFolder() {
  wchar_t path[MAX_PATH] = {};
  return std::wstring(path, GetSystemDirectoryW(path, MAX_PATH));
}

// A copy of the planted DLL beside this program under `name`, removed at the end.
class BesideProgram {
 public:
  explicit BesideProgram(const wchar_t* name)
      : name_(name), path_(Widen(zipsetup::testing::TestProgramFolder()) + name) {
    copied_ = CopyFileW(g_planted_dll.c_str(), path_.c_str(), FALSE) != FALSE;
  }
  BesideProgram(const BesideProgram&) = delete;
  BesideProgram& operator=(const BesideProgram&) = delete;
  ~BesideProgram() { DeleteFileW(path_.c_str()); }
  bool copied() const { return copied_; }
  const wchar_t* name() const { return name_.c_str(); }
  const std::wstring& path() const { return path_; }

 private:
  std::wstring name_;
  std::wstring path_;
  bool copied_ = false;
};

TEST(SystemLibraryTest, LoadsFromTheSystemFolderAndNeverBesideTheProgram) {
  const UniqueModule oleacc = LoadSystemLibrary(L"oleacc.dll");
  ASSERT_TRUE(oleacc) << "error " << GetLastError();
  EXPECT_EQ(Lower(ModulePath(oleacc.get())), Lower(SystemFolder() + L"\\oleacc.dll"));

  // A DLL that lies beside the program only: LoadSystemLibrary does not find
  // it, while the file itself loads (asked first, so no copy of it is
  // loaded yet to be handed out by its name).
  const BesideProgram beside(L"zs-beside-only.dll");
  ASSERT_TRUE(beside.copied()) << "cannot copy " << Narrow(g_planted_dll);
  const UniqueModule none = LoadSystemLibrary(beside.name());
  const DWORD error = GetLastError();
  EXPECT_FALSE(none) << "loaded " << Narrow(ModulePath(none.get()));
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  {
    const UniqueModule by_path(LoadLibraryW(beside.path().c_str()));
    EXPECT_TRUE(by_path) << "the copy does not load even by its path";
  }
}

TEST(SystemLibraryTest, ComctlComesInTheManifestsVersion) {
  // The manifest binds comctl32 version 6, which lies in the side-by-side
  // store, not in the system folder.
  const UniqueModule comctl32 = LoadSystemLibrary(L"comctl32.dll");
  ASSERT_TRUE(comctl32) << "error " << GetLastError();
  const std::wstring path = Lower(ModulePath(comctl32.get()));
  EXPECT_NE(path.find(L"\\winsxs\\"), std::wstring::npos) << Narrow(path);
  EXPECT_NE(path.find(L"microsoft.windows.common-controls"), std::wstring::npos) << Narrow(path);
  EXPECT_TRUE(InitCommonControlsFromSystem(ICC_STANDARD_CLASSES | ICC_PROGRESS_CLASS));
}

// Changes the whole process for good: the other tests never load by a bare name.
TEST(SystemLibraryTest, AfterTheRestrictionNoLoadByNameLooksBesideTheProgram) {
  const BesideProgram beside(L"zs-beside-searched.dll");
  ASSERT_TRUE(beside.copied()) << "cannot copy " << Narrow(g_planted_dll);
  {
    const UniqueModule before(LoadLibraryW(beside.name()));
    ASSERT_TRUE(before) << "the program's folder is not searched even before the restriction";
  }
  EXPECT_TRUE(RestrictDllSearchPath());
  const UniqueModule after(LoadLibraryW(beside.name()));
  EXPECT_FALSE(after) << "loaded " << Narrow(ModulePath(after.get()));
}

}  // namespace
}  // namespace zipsetup::win32

int wmain(int argc, wchar_t** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc > 1) zipsetup::win32::g_planted_dll = argv[1];
  return RUN_ALL_TESTS();
}
