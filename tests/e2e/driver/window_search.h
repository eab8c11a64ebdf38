// Finding windows on the desktop and reading them, across processes: the
// setup's windows belong to another program, maybe of another bitness.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace driver {

// A window's text through WM_GETTEXT with a time-out, so that a hung program
// cannot hang the driver.
std::wstring TextOf(HWND window);
std::wstring ClassOf(HWND window);
bool HasClass(HWND window, const wchar_t* name);  // ignoring case, as the system does

// From now on, windows count only when their program's path holds `text`
// (ignoring case), so that a test never steers another test's window.
void CountOnlyFrom(const std::wstring& text);

// The first visible top-level window of ours whose class or title is `name`.
HWND FindTopLevel(const std::wstring& name);
HWND FindDialog();  // the first visible dialog box (#32770) of ours

// Every descendant of `parent`, in the system's order.
std::vector<HWND> Children(HWND parent);

// A dialog's text: what its static children show, joined by line feeds.
std::string DialogText(HWND dialog);

}  // namespace driver
