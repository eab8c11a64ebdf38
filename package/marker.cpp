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

size_t CountPackageMarkers(std::string_view bytes) {
  const std::string_view marker = PackageMarker();
  size_t n = 0;
  for (size_t at = bytes.find(marker); at != std::string_view::npos;
       at = bytes.find(marker, at + 1)) {
    ++n;
  }
  return n;
}

}  // namespace zipsetup
