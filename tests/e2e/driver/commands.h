// The driver's steps: one handler per step, each given the arguments that
// the step's shape reads (args.h). The table in driver.cpp names them.
#pragma once

#include "tests/e2e/driver/args.h"

namespace driver {

struct Command {
  const char* name;
  const char* shape;  // the arguments, as the usage lists them
  void (*run)(const Args& args);
};

namespace step {

// The setup window and its process (step_window.cpp).
void OnlyFrom(const Args& args);
void WaitWindow(const Args& args);
void WindowPos(const Args& args);
void WaitExit(const Args& args);
void Terminate(const Args& args);
void QueryEndSession(const Args& args);
void EndSession(const Args& args);
void SleepFor(const Args& args);

// The mouse (step_mouse.cpp).
void Click(const Args& args);
void ClickControl(const Args& args);
void Move(const Args& args);
void MoveControl(const Args& args);
void Drag(const Args& args);

// The keyboard (step_keys.cpp).
void Key(const Args& args);
void Type(const Args& args);

// Message and dialog boxes (step_messages.cpp).
void ReadMessage(const Args& args);
void ExpectMessage(const Args& args);
void ExpectDialog(const Args& args);
void NoMessage(const Args& args);
void Answer(const Args& args);

// The controls' state (step_controls.cpp).
void ExpectChecked(const Args& args);
void CheckText(const Args& args);
void WaitTextStart(const Args& args);
void ListItems(const Args& args);
void ShowFocus(const Args& args);
void ExpectFocus(const Args& args);
void ExpectAccessible(const Args& args);

// What the window shows (step_pixels.cpp).
void Pixel(const Args& args);
void ExpectPixel(const Args& args);
void CountPixelsStep(const Args& args);
void CountRows(const Args& args);

}  // namespace step

}  // namespace driver
