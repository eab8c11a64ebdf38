// zipsetup's entry point on Windows: UTF-16 arguments to UTF-8, and output
// bytes as they are (UTF-8, "\n" line ends), whatever the console's code page.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "system/win32/utf.h"
#include "tools/tool.h"

int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(zipsetup::win32::Narrow(argv[i]));
  return zipsetup::tool::Run(args);
}
