// Steps on the setup window as a whole and on its process.
#include <windows.h>

#include "system/win32/unique_handle.h"
#include "tests/e2e/driver/commands.h"
#include "tests/e2e/driver/output.h"
#include "tests/e2e/driver/poll.h"
#include "tests/e2e/driver/setup_window.h"
#include "tests/e2e/driver/text.h"
#include "tests/e2e/driver/window_search.h"

namespace driver::step {

// Affects later searches by FindTopLevel and FindDialog, so it belongs before wait-window; a
// window already chosen stays chosen.
void OnlyFrom(const Args& args) { CountOnlyFrom(args.WideText("TEXT")); }

void WaitWindow(const Args& args) {
  const std::wstring name = args.WideText("CLASS_OR_TITLE");
  const int ms = args.Number("MS");
  HWND found = nullptr;
  if (!Poll(ms, [&] { return (found = FindTopLevel(name)) != nullptr; })) {
    Fail("no visible window " + Quoted(name) + " within " + std::to_string(ms) + " ms");
  }
  // Reached just after a successful search, so a failed wait leaves the earlier choice as it was.
  UseWindow(found);
  Print(PositionLine());
}

void WindowPos(const Args&) { Print(PositionLine()); }

void WaitExit(const Args& args) {
  const int ms = args.Number("MS");
  // With no window ever chosen this is true at once. A window that is merely hidden still counts
  // as there.
  if (!Poll(ms, [] { return !CurrentWindow() || !IsWindow(CurrentWindow()); })) {
    Fail("the window is still there after " + std::to_string(ms) + " ms");
  }
  Print("window gone");
}

void Terminate(const Args&) {
  // Without a live setup window, a visible dialog box leads to the process instead, such as a
  // message shown before any window was chosen.
  HWND target = CurrentWindow() && IsWindow(CurrentWindow()) ? CurrentWindow() : FindDialog();
  if (!target) {
    Print("nothing to end");
    return;
  }
  DWORD pid = 0;
  GetWindowThreadProcessId(target, &pid);
  // The wait below needs SYNCHRONIZE in addition to the right to terminate.
  const zipsetup::win32::UniqueHandle process(
      OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid));
  if (!process) Fail("cannot open the process " + std::to_string(pid));
  TerminateProcess(process.get(), 99);
  // TerminateProcess returns before the process is fully gone, so give it up to five seconds
  // before the next step runs.
  WaitForSingleObject(process.get(), 5000);
  Print("ended process " + std::to_string(pid));
}

// As the system asks before a logoff.
void QueryEndSession(const Args& args) {
  const std::string want = args.Text("allowed|refused");
  DWORD_PTR answer = 1;
  // The return value tells a time-out from an answer: an answer of 0 is a valid refusal, not a
  // failed call.
  if (!SendMessageTimeoutW(CurrentWindow(), WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK,
                           5000, &answer)) {
    Fail("no answer to the end-of-session query");
  }
  const std::string got = answer ? "allowed" : "refused";
  Print("end of session " + got);
  if (got != want) Fail("the end of the session was " + got + ", not " + want);
}

// The session ends anyway: the window is told and has this call's time.
void EndSession(const Args&) {
  DWORD_PTR ignored = 0;
  // The message's result carries no meaning; what counts is that the handler returned within 30
  // seconds.
  if (!SendMessageTimeoutW(CurrentWindow(), WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK,
                           30000, &ignored)) {
    Fail("the window did not take the end of the session");
  }
  Print("session ended");
}

void SleepFor(const Args& args) { Sleep(static_cast<DWORD>(args.Number("MS"))); }

}  // namespace driver::step
