/*
 * Finds windows by class or title and reads their text. FindTopLevel runs the system's enumeration
 * with a callback that filters by visibility, name and program path, and FindDialog is the same
 * search for one class. The path filter is shared state, set by CountOnlyFrom and applied to
 * top-level windows but not to children.
 */
#include "tests/e2e/driver/window_search.h"

#include "system/win32/unique_handle.h"
#include "tests/e2e/driver/text.h"

namespace driver {

namespace {

std::wstring g_only_from;

bool FromOurProgram(HWND window) {
  if (g_only_from.empty()) return true;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  const zipsetup::win32::UniqueHandle process(
      OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  // A process that cannot be opened or named counts as not ours, so in doubt the window is passed
  // over.
  if (!process) return false;
  wchar_t path[MAX_PATH * 2] = {};
  DWORD size = MAX_PATH * 2;
  if (!QueryFullProcessImageNameW(process.get(), 0, path, &size)) return false;
  return Lower(path).find(Lower(g_only_from)) != std::wstring::npos;
}

// Carries the name in and the match out through the single parameter that EnumWindows hands to its
// callback.
struct Search {
  const std::wstring& name;
  HWND found;
};

// Enumeration callbacks are stdcall on 32-bit Windows, which lambdas are not.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM param) {
  auto& search = *reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  if (ClassOf(window) != search.name && TextOf(window) != search.name) return TRUE;
  // Tested last, since it opens the window's process; a window with another name never gets that
  // far.
  if (!FromOurProgram(window)) return TRUE;
  search.found = window;
  return FALSE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
  return TRUE;
}

}  // namespace

std::wstring TextOf(HWND window) {
  wchar_t text[2048] = {};
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, &copied);
  // The buffer starts zeroed, so a window that gives no answer reads as empty text. Longer texts
  // are cut at 2047 characters.
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

bool HasClass(HWND window, const wchar_t* name) {
  return _wcsicmp(ClassOf(window).c_str(), name) == 0;
}

void CountOnlyFrom(const std::wstring& text) { g_only_from = text; }

HWND FindTopLevel(const std::wstring& name) {
  Search search{name, nullptr};
  // Stopping at a match makes EnumWindows return FALSE, so the outcome is read from the search and
  // not from the call.
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindDialog() { return FindTopLevel(L"#32770"); }

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

std::string DialogText(HWND dialog) {
  std::wstring text;
  for (HWND child : Children(dialog)) {
    if (!HasClass(child, L"Static")) continue;
    const std::wstring part = TextOf(child);
    // Statics without text, as an icon may be, would otherwise add blank lines.
    if (part.empty()) continue;
    if (!text.empty()) text += L"\n";
    text += part;
  }
  return Narrow(text);
}

}  // namespace driver
