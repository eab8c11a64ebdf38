#include "system/dos_attributes.h"

namespace zipsetup {

bool ApplyDosAttributes(const std::string&, uint8_t) { return true; }

}  // namespace zipsetup
