// Setup.exe entry point (for now): finds the package and says what it found.
#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

#include "package/locator.h"
#include "system/file.h"
#include "system/os_basics.h"
#include "system/text.h"
#include "system/win32/utf.h"

namespace {

void InitProgramParams() {
  int argc = 0;
  LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  std::vector<std::string> args;
  for (int i = 1; argv && i < argc; ++i) args.push_back(zipsetup::win32::Narrow(argv[i]));
  if (argv) LocalFree(argv);
  zipsetup::SetProgramParams(zipsetup::ModuleFileName(), std::move(args));
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  InitProgramParams();
  std::string text;
  try {
    const zipsetup::PackageLocation location =
        zipsetup::LocatePackage(zipsetup::ProgramParam(0), zipsetup::DefaultPackageTempName);
    text = zipsetup::FileExists(location.path) ? "Package: " + location.path
                                               : "File \"Setup.dat\" not found!";
    if (location.is_temp) zipsetup::DeleteFileAt(location.path);
  } catch (const std::exception& e) {
    text = e.what();
  }
  MessageBoxW(nullptr, zipsetup::win32::Widen(text).c_str(), L"Setup", MB_OK);
  return 0;
}
