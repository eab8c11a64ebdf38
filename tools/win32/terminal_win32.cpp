#include <io.h>

#include <cstdio>

#include "tools/tool.h"

namespace zipsetup::tool {
bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }
}  // namespace zipsetup::tool
