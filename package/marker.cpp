#include "package/marker.h"

namespace zipsetup {

// Spelled byte by byte so that no other string literal in the program can
// share or duplicate these bytes.
extern const char kPackageMarkerBytes[kPackageMarkerSize];
const char kPackageMarkerBytes[kPackageMarkerSize] = {';', '!', '@', 'I', 'n', 's', 't', 'a',
                                                      'l', 'l', 'E', 'n', 'd', '@', '!'};

std::string_view PackageMarker() {
  const char* volatile bytes = kPackageMarkerBytes;
  return {bytes, kPackageMarkerSize};
}

}  // namespace zipsetup
