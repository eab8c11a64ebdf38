// Internal: the items of an extraction that begin ahead of their turn. The
// lanes take the largest waiting item first, but they only see the items
// near the one whose news goes out; a large item near the end of the package
// would be decrypted alone (its key chain is serial) while every other lane
// had long run dry. Begun at the start, it runs beside the rest instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "package/archive_types.h"

namespace zipsetup {

// The indexes (in archive order) of at most `most` items from `from` on that
// hold at least `min_packed` bytes of stored data, the largest first chosen;
// only those that `extracted` says the extraction writes. An item whose name
// another written item could meet on the way (the same name in another case,
// one of them a folder of the other) is never chosen: begun early, it would
// turn which of the two prevails.
std::vector<size_t> EarlyItems(const std::vector<ArchiveItem>& items, size_t from, size_t most,
                               int64_t min_packed,
                               const std::function<bool(const ArchiveItem&)>& extracted);

}  // namespace zipsetup
