// The free space an install needs, as the window shows it and as an
// unattended install checks it.
#pragma once

#include <cstdint>

namespace zipsetup {

class ArchiveReader;

// Room for what the installation writes besides the package's files.
inline constexpr int64_t kSpaceReserve = 1048576;

// kSpaceReserve plus what every item of the open package that is no folder
// takes on a volume of `cluster_size` bytes a cluster (the manifest and the
// items a portable install leaves out count too): its unpacked size rounded
// up to whole clusters, since a file's space is taken a cluster at a time.
// An empty file takes none. Saturates at INT64_MAX rather than overflow.
int64_t RequiredSpace(const ArchiveReader& reader, int64_t cluster_size);

}  // namespace zipsetup
