// Mouse and keyboard input as a user gives it: real input events through
// SendInput, which reach whatever window lies under the pointer or has the
// focus, so the setup handles them as it handles a user's.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace driver {

// Puts the pointer at the screen point, with a movement event so that the
// window under it sees the pointer arrive.
void MoveTo(POINT screen);

void PressButton(bool right);
void ReleaseButton(bool right);
void ClickAt(POINT screen, bool right);  // move, press, release

// Presses `keys` in order and releases them in reverse (shift+tab: shift
// down, tab down, tab up, shift up); `name` is for the failure message.
void PressKeys(const std::vector<WORD>& keys, const std::string& name);

// One key event per character of `text`, typed into the focused control.
void TypeCharacters(const std::wstring& text);

}  // namespace driver
