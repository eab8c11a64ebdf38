// A control as a screen reader sees it: the accessible object of its window.
#pragma once

#include <windows.h>

#include <string>
#include <utility>

namespace driver {

// The name and role (-1 when it gives none) that the accessible object of
// `window` gives, asked from this process as a screen reader asks; fails
// when there is no object.
std::pair<std::wstring, long> AccessibleNameAndRole(HWND window);

}  // namespace driver
