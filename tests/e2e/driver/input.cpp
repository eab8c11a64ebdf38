/*
 * Produces mouse and keyboard input through SendInput, so it takes the system's usual input path
 * instead of being posted to a chosen window. Points are screen coordinates, and keys go to
 * whatever has the keyboard focus, so the caller must see to that first.
 */
#include "tests/e2e/driver/input.h"

#include "tests/e2e/driver/output.h"

namespace driver {

namespace {

void SendMouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (SendInput(1, &input, sizeof input) != 1) Fail("SendInput failed");
}

INPUT KeyInput(WORD key, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = flags;
  return input;
}

void SendAll(std::vector<INPUT>& inputs, const std::string& what) {
  // One call inserts the whole batch, so no other input can fall between its events.
  if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) != inputs.size()) {
    Fail("SendInput failed " + what);
  }
}

}  // namespace

void MoveTo(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  // Absolute positions run from 0 to 65535 across the primary screen, and adding w / 2 rounds to
  // the nearest. At width 1920, x 960 becomes 32785 and x 1919 becomes 65535.
  input.mi.dx = static_cast<LONG>((screen.x * 65535LL + w / 2) / (w - 1));
  input.mi.dy = static_cast<LONG>((screen.y * 65535LL + h / 2) / (h - 1));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
  Sleep(30);
}

void PressButton(bool right) { SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN); }

void ReleaseButton(bool right) { SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP); }

void ClickAt(POINT screen, bool right) {
  MoveTo(screen);
  PressButton(right);
  Sleep(30);
  ReleaseButton(right);
  Sleep(50);
}

void PressKeys(const std::vector<WORD>& keys, const std::string& name) {
  std::vector<INPUT> inputs;
  for (WORD key : keys) inputs.push_back(KeyInput(key, 0));
  // Released in reverse order, so a modifier is held throughout: shift down, tab down, tab up,
  // shift up.
  for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
    inputs.push_back(KeyInput(*it, KEYEVENTF_KEYUP));
  }
  SendAll(inputs, "for " + name);
}

void TypeCharacters(const std::wstring& text) {
  std::vector<INPUT> inputs;
  for (wchar_t c : text) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    // With KEYEVENTF_UNICODE the character travels in wScan and wVk stays 0. A character beyond 16
    // bits goes as two units, each with its own press and release.
    input.ki.wScan = c;
    input.ki.dwFlags = KEYEVENTF_UNICODE;
    inputs.push_back(input);
    input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
    inputs.push_back(input);
  }
  SendAll(inputs, "while typing");
}

}  // namespace driver
