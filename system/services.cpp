#include "system/services.h"

namespace zipsetup {

bool NamesPersianKeyboard(const std::string& names) {
  return names.find("Persian") != std::string::npos || names.find("Farsi") != std::string::npos ||
         names.find("Iran") != std::string::npos;
}

}  // namespace zipsetup
