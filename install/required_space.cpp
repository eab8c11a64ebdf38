#include "install/required_space.h"

#include "package/archive_reader.h"

namespace zipsetup {

int64_t RequiredSpace(const ArchiveReader& reader, int64_t cluster_size) {
  const int64_t cluster = cluster_size > 0 ? cluster_size : 1;
  int64_t required = kSpaceReserve;
  for (int i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.ItemAt(i);
    const int64_t size = item.UnpackedSize();
    if (item.IsFolder() || size <= 0) continue;
    // Sizes come from the package: saturate rather than overflow.
    const int64_t clusters = size / cluster + (size % cluster != 0 ? 1 : 0);
    const int64_t taken = clusters > INT64_MAX / cluster ? INT64_MAX : clusters * cluster;
    required = taken > INT64_MAX - required ? INT64_MAX : required + taken;
  }
  return required;
}

}  // namespace zipsetup
