// The DOS/Windows file attribute bits (read-only 1, hidden 2, system 4) that
// an extracted file takes from its archive entry. Windows only: elsewhere the
// call does nothing and succeeds.
#pragma once

#include <cstdint>
#include <string>

namespace zipsetup {

// Adds the read-only, hidden and system bits of `attributes` to the file's
// attributes; false when they cannot be set.
bool ApplyDosAttributes(const std::string& path, uint8_t attributes);

}  // namespace zipsetup
