// Waiting for what another program does in its own time.
#pragma once

#include <functional>

namespace driver {

// Polls `found` every 50 ms until it gives true or `ms` have passed.
bool Poll(int ms, const std::function<bool()>& found);

}  // namespace driver
