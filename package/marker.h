// The marker that separates a setup program from the package appended to it.
#pragma once

#include <string_view>

namespace zipsetup {

inline constexpr size_t kPackageMarkerSize = 15;

// The 15 marker bytes. They are kept as one array in the program's data and
// read through a volatile pointer, so the compiler never folds them into
// instructions: the marker must occur exactly once, contiguously, in our own
// image, or every appended package would start in the wrong place.
std::string_view PackageMarker();

}  // namespace zipsetup
