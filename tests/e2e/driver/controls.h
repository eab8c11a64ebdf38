// The setup window's controls as other programs see them: its child windows,
// the real controls (check boxes, the folder box, Browse) and the stand-ins
// over its painted controls, each with its caption as its window text.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace driver {

// The last child of the setup window whose text is exactly `text`, shown or
// not; null when there is none.
HWND ControlWithText(const std::wstring& text);

// The one shown child of the setup window whose text is exactly `text`,
// waited for up to `ms` (a caption changes, a control shows, as the setup
// moves on). Fails when there is none, it stays hidden, or the text names
// more than one.
HWND ShownControl(const std::wstring& text, int ms);

// The middle of the part of `control` that lies in the setup window's client
// area, on the screen.
POINT MiddleOf(HWND control);

HWND ComboBox();  // the setup window's folder box
// The entries of a combo box's list, read through messages (Wine carries
// their text across processes of either bitness).
std::vector<std::wstring> ComboItems(HWND combo);

// The class and text of the window with the keyboard focus in the setup
// window's thread; the folder box stands for its edit field.
std::pair<std::wstring, std::wstring> Focus();

}  // namespace driver
