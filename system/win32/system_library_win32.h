// The system's own DLLs, and only those: a file of the same name beside the
// program (a Downloads folder, say), in its working folder or on PATH is
// never loaded into it. The programs import statically only DLLs on the
// system's list of known DLLs, which always come from the system folder; any
// other system DLL is loaded here, at run time, from the system folder.
#pragma once

#include <windows.h>

#include "system/win32/unique_handle.h"

namespace zipsetup::win32 {

// Makes every later load of a DLL by name, ours and the system DLLs' own,
// search the system folder alone (SetDefaultDllDirectories, looked up at run
// time: Windows 8 and later, Vista and 7 with the update that brought it).
// Where that is missing, takes the working folder out of the search
// (SetDllDirectoryW with an empty name); the program's own folder stays in it
// there. Call it first thing, before anything loads a DLL. True when the
// search is the system folder alone; false for the fallback.
bool RestrictDllSearchPath();

// Loads the system DLL `name`, a file name without a folder ("oleacc.dll"),
// from the system folder: by LOAD_LIBRARY_SEARCH_SYSTEM32, or, where the
// system refuses that flag (ERROR_INVALID_PARAMETER: Vista and 7 without that
// update), by the full path in the system folder. A DLL that the program's
// manifest binds to a version of its own (comctl32 version 6) comes in that
// version wherever the flag works. Empty when it cannot be loaded, with
// GetLastError telling why.
UniqueModule LoadSystemLibrary(const wchar_t* name);

// Registers the common control classes `classes` (ICC_ flags) through the
// system's comctl32, loaded by LoadSystemLibrary at the first call and never
// freed (its window classes live in it). False when comctl32 or its
// InitCommonControlsEx cannot be had or refuses: the windows still come up,
// each control the system cannot make is left out.
bool InitCommonControlsFromSystem(DWORD classes);

}  // namespace zipsetup::win32
