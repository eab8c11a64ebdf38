#include "install/required_space.h"

#include "package/archive_reader.h"

namespace zipsetup {

int64_t RequiredSpace(const ArchiveReader& reader) {
  int64_t required = kSpaceReserve;
  for (int i = 0; i < reader.ItemCount(); ++i) {
    const ArchiveItem& item = reader.ItemAt(i);
    if (item.IsFolder() || item.UnpackedSize() <= 0) continue;
    // Sizes come from the package: saturate rather than overflow.
    required =
        item.UnpackedSize() > INT64_MAX - required ? INT64_MAX : required + item.UnpackedSize();
  }
  return required;
}

}  // namespace zipsetup
