// A stand-in is a child window of the form that stands for one painted
// control (an arrow button, the link, a text, the check mark): it covers the
// control and its parts, draws what the form paints there, lets the mouse
// through to the form, and takes the keyboard focus when Tab reaches it. A
// screen reader finds it like any control and asks it through the object
// made here. The window carries what that object tells: the control's name
// as its text, its role and state in the window's extra slots.
#pragma once

#include <windows.h>

namespace zipsetup::ui::win32 {

inline constexpr wchar_t kStandInClass[] = L"ZipSetupStandIn";

// The window's extra slots, each a LONG_PTR.
inline constexpr int kStandInRoleSlot = 0;                       // a ui::Role
inline constexpr int kStandInFlagsSlot = sizeof(LONG_PTR);       // kStandIn* flags
inline constexpr int kStandInExtraBytes = 2 * sizeof(LONG_PTR);  // for the window class
inline constexpr LONG_PTR kStandInTakesFocus = 1;
inline constexpr LONG_PTR kStandInActionable = 2;

// Posted to a stand-in to click its control (a screen reader's default action
// returns before the click runs, which may open a message box).
inline constexpr UINT kStandInActivate = WM_APP + 1;

// The answer to WM_GETOBJECT sent to a stand-in: its accessibility object for
// the client area, 0 for anything else (the system's own answer follows).
LRESULT AnswerStandInGetObject(HWND stand_in, WPARAM wparam, LPARAM lparam);

}  // namespace zipsetup::ui::win32
