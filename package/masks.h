// The reader's file masks: ";"-separated masks with "*" and "?", ASCII
// letters without case, matched against an item's last name component
// unless the mask has a folder part, and against the whole path from the top
// when it starts with a separator ("\\Info.txt": the top level only). "*" and
// "*.*" match everything.
#pragma once

#include <string_view>

namespace zipsetup {

// True when `name` (a path with "/" or "\") matches the mask list.
bool MatchesMaskList(std::string_view mask_list, std::string_view name, bool is_folder);

}  // namespace zipsetup
