// The free space an install needs, as the window shows it and as an
// unattended install checks it.
#pragma once

#include <cstdint>

namespace zipsetup {

class ArchiveReader;

// Room for what the installation writes besides the package's files.
inline constexpr int64_t kSpaceReserve = 1048576;

// kSpaceReserve plus the unpacked sizes of every item of the open package
// that is no folder (the manifest and the items a portable install leaves
// out count too); saturates at INT64_MAX rather than overflow.
int64_t RequiredSpace(const ArchiveReader& reader);

}  // namespace zipsetup
