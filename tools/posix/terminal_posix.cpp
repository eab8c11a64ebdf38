#include <unistd.h>

#include "tools/tool.h"

namespace zipsetup::tool {
bool StderrIsTerminal() { return isatty(2) == 1; }
}  // namespace zipsetup::tool
