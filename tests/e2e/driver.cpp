// The end-to-end driver: a Windows console program, run in the same Wine
// prefix as the setup, that steers the setup window as a user would. Its
// command line is a list of steps, run in order; the first failing step ends
// the driver with exit status 1 and a line on stderr saying what failed.
//
//   only-from TEXT                  from here on, windows and dialogs count
//                                   only when their program's path holds TEXT
//                                   (so a test never steers another's window)
//   wait-window CLASS_OR_TITLE MS   wait for a visible top-level window; it
//                                   becomes the window the other steps use
//   click X Y [right]               press and release at client (X, Y)
//   move X Y                        put the pointer at client (X, Y)
//   drag X Y DX DY [right]          press at (X, Y), move by (DX, DY) in
//                                   steps, release; then wait until the
//                                   window has moved by (DX, DY)
//   read-message MS                 wait for a dialog box (#32770) and print
//                                   "message: TITLE: TEXT" (a carriage
//                                   return printed as \r, a line feed as \n)
//   expect-message TEXT MS          as read-message; fails unless the
//                                   printed text holds TEXT (written with
//                                   the same \r and \n)
//   answer BUTTON                   click the dialog's button labelled BUTTON
//                                   ("&Yes", "Yes" and "yes" all match "&Yes")
//                                   and wait until the dialog has gone
//   expect-dialog CAPTION MS        wait for a dialog box (#32770) with this
//                                   caption
//   no-message MS                   fails when a dialog box shows within MS
//   key NAME                        type a key: tab, shift+tab, space, enter,
//                                   escape or alt+f4
//   type TEXT                       select all text of the setup window's
//                                   combo box and type TEXT over it, one key
//                                   event per character, as a user would
//   expect-checked TEXT 0|1         fails unless the check box with this
//                                   caption is unticked (0) or ticked (1)
//   check-text TEXT                 fails unless a child window of the setup
//                                   window has exactly this text
//   wait-text-start TEXT MS         wait until a child window's text begins
//                                   with TEXT, and print "text: " and it
//   list-items                      print "item: TEXT" for each entry of the
//                                   setup window's combo box list, in order
//   pixel X Y                       print "pixel X Y RRGGBB" of the client
//   expect-pixel X Y RRGGBB         fails unless the pixel becomes exactly
//                                   that within 3 s
//   query-end-session allowed|refused  send the logoff query; fails unless
//                                   the window answers as expected
//   end-session                     tell the window the session ends now
//   count-pixels X Y W H RRGGBB     print "count N": the pixels of that colour
//                                   in the client rectangle
//   count-rows X Y W H RRGGBB       print "rows N": the rows of that client
//                                   rectangle that hold the colour (the
//                                   height of a text in it)
//   window-pos                      print "window LEFT TOP WIDTH HEIGHT"
//   focus                           print "focus CLASS: TEXT" of the window
//                                   with the keyboard focus in the setup
//                                   (the folder box for its edit field)
//   expect-focus TEXT MS            fails unless the focused window's text
//                                   becomes TEXT within MS
//   expect-accessible TEXT ROLE     ask the setup window's control whose
//                                   window text is TEXT for its object as a
//                                   screen reader does (AccessibleObjectFromWindow);
//                                   fails unless the object gives TEXT as its
//                                   name and ROLE (a number: 43 a push button,
//                                   30 a link) as its role
//   wait-exit MS                    wait until the window has gone
//   terminate                       end the process of the setup window, or
//                                   of the dialog box when there is no window
//                                   (the scripts' clean-up after a failure)
//   sleep MS
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <oleacc.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

HWND g_window = nullptr;

std::string Narrow(const std::wstring& text) {
  if (text.empty()) return {};
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr,
                                    0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n,
                      nullptr, nullptr);
  return out;
}

void Print(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

struct Failure {
  std::string what;
};

[[noreturn]] void Fail(const std::string& what) { throw Failure{what}; }

std::wstring TextOf(HWND window) {
  wchar_t text[2048] = {};
  // WM_GETTEXT through a time-out, so a hung program cannot hang the driver.
  DWORD_PTR copied = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 2048, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                      2000, &copied);
  return text;
}

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  return name;
}

// Polls `found` every 50 ms until it gives true or `ms` have passed.
bool Poll(int ms, const std::function<bool()>& found) {
  const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(ms);
  for (;;) {
    if (found()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

// Set by only-from: windows count only when their program's path holds it.
std::wstring g_only_from;

std::wstring Lower(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towlower(c));
  return text;
}

bool FromOurProgram(HWND window) {
  if (g_only_from.empty()) return true;
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
  if (!process) return false;
  wchar_t path[MAX_PATH * 2] = {};
  DWORD size = MAX_PATH * 2;
  const bool named = QueryFullProcessImageNameW(process, 0, path, &size) != FALSE;
  CloseHandle(process);
  return named && Lower(path).find(Lower(g_only_from)) != std::wstring::npos;
}

struct Search {
  const std::wstring& name;
  HWND found;
};

// Enumeration callbacks are stdcall on 32-bit Windows, which lambdas are not.
BOOL CALLBACK MatchTopLevel(HWND window, LPARAM param) {
  auto& s = *reinterpret_cast<Search*>(param);
  if (!IsWindowVisible(window)) return TRUE;
  if (ClassOf(window) != s.name && TextOf(window) != s.name) return TRUE;
  if (!FromOurProgram(window)) return TRUE;
  s.found = window;
  return FALSE;
}

BOOL CALLBACK CollectChild(HWND child, LPARAM out) {
  reinterpret_cast<std::vector<HWND>*>(out)->push_back(child);
  return TRUE;
}

// The first visible top-level window of ours whose class or title is `name`.
HWND FindTopLevel(const std::wstring& name) {
  Search search{name, nullptr};
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

HWND FindDialog() { return FindTopLevel(L"#32770"); }

std::vector<HWND> Children(HWND parent) {
  std::vector<HWND> children;
  EnumChildWindows(parent, CollectChild, reinterpret_cast<LPARAM>(&children));
  return children;
}

// The dialog's text: what its static children show, joined by line feeds.
std::string DialogText(HWND dialog) {
  std::wstring text;
  for (HWND child : Children(dialog)) {
    if (_wcsicmp(ClassOf(child).c_str(), L"Static") != 0) continue;
    const std::wstring part = TextOf(child);
    if (part.empty()) continue;
    if (!text.empty()) text += L"\n";
    text += part;
  }
  return Narrow(text);
}

std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

// "&Yes" -> "yes": accelerator marks dropped, letters folded.
std::wstring ButtonKey(const std::wstring& text) {
  std::wstring key;
  for (wchar_t c : text) {
    if (c != L'&') key += static_cast<wchar_t>(std::towlower(c));
  }
  return key;
}

HWND Window() {
  if (!g_window || !IsWindow(g_window)) Fail("no setup window (use wait-window first)");
  return g_window;
}

POINT ScreenPoint(int x, int y) {
  POINT at{x, y};
  ClientToScreen(Window(), &at);
  return at;
}

INPUT KeyInput(WORD key, DWORD flags) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = flags;
  return input;
}

void SendMouse(DWORD flags) {
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dwFlags = flags;
  if (SendInput(1, &input, sizeof input) != 1) Fail("SendInput failed");
}

void MoveTo(POINT screen) {
  SetCursorPos(screen.x, screen.y);
  // A real movement event as well, so the window sees the pointer arrive.
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  INPUT input{};
  input.type = INPUT_MOUSE;
  input.mi.dx = static_cast<LONG>((screen.x * 65535LL + w / 2) / (w - 1));
  input.mi.dy = static_cast<LONG>((screen.y * 65535LL + h / 2) / (h - 1));
  input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
  SendInput(1, &input, sizeof input);
  Sleep(30);
}

RECT WindowRect() {
  RECT r;
  GetWindowRect(Window(), &r);
  return r;
}

uint32_t PixelAt(int x, int y) {
  COLORREF colour = CLR_INVALID;
  if (HDC dc = GetDC(Window())) {
    colour = GetPixel(dc, x, y);
    ReleaseDC(Window(), dc);
  }
  if (colour == CLR_INVALID) {  // another process's window DC may not be readable
    const POINT at = ScreenPoint(x, y);
    HDC screen = GetDC(nullptr);
    colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
  }
  if (colour == CLR_INVALID)
    Fail("cannot read the pixel at " + std::to_string(x) + "," + std::to_string(y));
  return uint32_t{GetRValue(colour)} << 16 | uint32_t{GetGValue(colour)} << 8 | GetBValue(colour);
}

// Copies the client rectangle from the screen and counts the pixels of `rgb`,
// in all and in rows that hold any.
struct PixelCount {
  int pixels = 0;
  int rows = 0;
};
PixelCount CountPixels(int x, int y, int w, int h, uint32_t rgb) {
  if (w <= 0 || h <= 0) Fail("an empty rectangle");
  const POINT at = ScreenPoint(x, y);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ previous = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, w, h, screen, at.x, at.y, SRCCOPY);
  GdiFlush();
  PixelCount count;
  const auto* pixels = static_cast<const uint32_t*>(bits);
  for (int row = 0; pixels && row < h; ++row) {
    int in_row = 0;
    for (int i = row * w; i < (row + 1) * w; ++i) in_row += (pixels[i] & 0xFFFFFF) == rgb;
    count.pixels += in_row;
    count.rows += in_row > 0;
  }
  SelectObject(memory, previous);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  return count;
}

std::string Hex(uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(rgb));
  return text;
}

class Steps {
 public:
  Steps(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) args_.push_back(Narrow(argv[i]));
  }
  bool Done() const { return at_ >= args_.size(); }
  std::string Word() {
    if (Done()) Fail("missing argument after \"" + (at_ ? args_[at_ - 1] : "") + "\"");
    return args_[at_++];
  }
  int Number() {
    const std::string word = Word();
    char* end = nullptr;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (word.empty() || *end) Fail("not a number: \"" + word + "\"");
    return static_cast<int>(value);
  }
  bool NextIs(const char* word) const { return !Done() && args_[at_] == word; }

 private:
  std::vector<std::string> args_;
  size_t at_ = 0;
};

std::wstring Widen(const std::string& text) {
  if (text.empty()) return {};
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
  return out;
}

// The window with the keyboard focus in the setup window's thread, and its
// text; the folder box stands for its edit field.
std::pair<std::wstring, std::wstring> Focus() {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(GetWindowThreadProcessId(Window(), nullptr), &info) || !info.hwndFocus) {
    return {L"(none)", L""};
  }
  HWND focus = info.hwndFocus;
  HWND parent = GetParent(focus);
  if (parent && _wcsicmp(ClassOf(parent).c_str(), L"ComboBox") == 0) focus = parent;
  return {ClassOf(focus), TextOf(focus)};
}

HWND ComboBox() {
  for (HWND child : Children(Window())) {
    if (_wcsicmp(ClassOf(child).c_str(), L"ComboBox") == 0) return child;
  }
  Fail("no combo box in the window");
}

// The entries of a combo box's list, read through messages (Wine carries
// their text across processes of either bitness).
std::vector<std::wstring> ComboItems(HWND combo) {
  DWORD_PTR count = 0;
  if (!SendMessageTimeoutW(combo, CB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, 2000, &count) ||
      static_cast<LRESULT>(count) == CB_ERR) {
    Fail("cannot count the combo box's entries");
  }
  std::vector<std::wstring> items;
  for (WPARAM i = 0; i < count; ++i) {
    DWORD_PTR length = 0;
    SendMessageTimeoutW(combo, CB_GETLBTEXTLEN, i, 0, SMTO_ABORTIFHUNG, 2000, &length);
    if (static_cast<LRESULT>(length) == CB_ERR) Fail("cannot read entry " + std::to_string(i));
    std::wstring text(length + 1, L'\0');
    SendMessageTimeoutW(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text.data()),
                        SMTO_ABORTIFHUNG, 2000, nullptr);
    text.resize(std::wcslen(text.c_str()));
    items.push_back(text);
  }
  return items;
}

// The name and role that the accessible object of `window` gives, asked from
// this process as a screen reader asks; fails when there is no object.
std::pair<std::wstring, long> AccessibleNameAndRole(HWND window) {
  static const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(com)) Fail("CoInitializeEx failed");
  IAccessible* object = nullptr;
  const HRESULT hr =
      AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                 reinterpret_cast<void**>(&object));
  if (FAILED(hr) || !object) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
    Fail(std::string("no accessible object (error ") + code + ")");
  }
  VARIANT self;
  VariantInit(&self);
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  BSTR name = nullptr;
  std::wstring text;
  if (object->get_accName(self, &name) == S_OK && name) text = name;
  SysFreeString(name);
  VARIANT role;
  VariantInit(&role);
  const long role_number =
      object->get_accRole(self, &role) == S_OK && role.vt == VT_I4 ? role.lVal : -1;
  object->Release();
  return {text, role_number};
}

HWND ReadMessage(int ms) {
  HWND dialog = nullptr;
  if (!Poll(ms, [&] { return (dialog = FindDialog()) != nullptr; })) {
    Fail("no message box within " + std::to_string(ms) + " ms");
  }
  // Let the box finish building its children before reading them (an
  // emulated program takes seconds).
  std::string text;
  Poll(15000, [&] { return !(text = DialogText(dialog)).empty(); });
  Print("message: " + Narrow(TextOf(dialog)) + ": " + Escaped(text));
  return dialog;
}

void Run(Steps& steps) {
  while (!steps.Done()) {
    const std::string step = steps.Word();
    if (step == "only-from") {
      g_only_from = Widen(steps.Word());
    } else if (step == "wait-window") {
      const std::wstring name = Widen(steps.Word());
      const int ms = steps.Number();
      if (!Poll(ms, [&] { return (g_window = FindTopLevel(name)) != nullptr; })) {
        Fail("no visible window \"" + Narrow(name) + "\" within " + std::to_string(ms) + " ms");
      }
      const RECT r = WindowRect();
      Print("window " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
            std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
    } else if (step == "click") {
      const int x = steps.Number(), y = steps.Number();
      const bool right = steps.NextIs("right") && (steps.Word(), true);
      MoveTo(ScreenPoint(x, y));
      SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
      Sleep(30);
      SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
      Sleep(50);
    } else if (step == "move") {
      const int x = steps.Number(), y = steps.Number();
      MoveTo(ScreenPoint(x, y));
    } else if (step == "drag") {
      const int x = steps.Number(), y = steps.Number(), dx = steps.Number(), dy = steps.Number();
      const bool right = steps.NextIs("right") && (steps.Word(), true);
      const RECT before = WindowRect();
      const POINT start = ScreenPoint(x, y);
      MoveTo(start);
      SendMouse(right ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_LEFTDOWN);
      Sleep(50);
      for (int i = 1; i <= 5; ++i) MoveTo(POINT{start.x + dx * i / 5, start.y + dy * i / 5});
      SendMouse(right ? MOUSEEVENTF_RIGHTUP : MOUSEEVENTF_LEFTUP);
      RECT after{};
      if (!Poll(3000, [&] {
            after = WindowRect();
            return after.left == before.left + dx && after.top == before.top + dy;
          })) {
        Fail("the window did not move by " + std::to_string(dx) + "," + std::to_string(dy) +
             ": from " + std::to_string(before.left) + "," + std::to_string(before.top) + " to " +
             std::to_string(after.left) + "," + std::to_string(after.top));
      }
      Print("moved to " + std::to_string(after.left) + " " + std::to_string(after.top));
    } else if (step == "read-message") {
      ReadMessage(steps.Number());
    } else if (step == "expect-message") {
      const std::string want = steps.Word();
      const HWND dialog = ReadMessage(steps.Number());
      const std::string text = Escaped(DialogText(dialog));
      if (text.find(want) == std::string::npos) {
        Fail("the message \"" + text + "\" does not hold \"" + want + "\"");
      }
    } else if (step == "expect-dialog") {
      const std::wstring caption = Widen(steps.Word());
      const int ms = steps.Number();
      if (!Poll(ms, [&] {
            HWND dialog = FindDialog();
            return dialog && TextOf(dialog) == caption;
          })) {
        HWND other = FindDialog();
        Fail("no dialog \"" + Narrow(caption) + "\" within " + std::to_string(ms) + " ms" +
             (other ? "; there is \"" + Narrow(TextOf(other)) + "\"" : ""));
      }
      Print("dialog \"" + Narrow(caption) + "\"");
    } else if (step == "no-message") {
      const int ms = steps.Number();
      if (Poll(ms, [] { return FindDialog() != nullptr; })) {
        Fail("a message box showed: " + Escaped(DialogText(FindDialog())));
      }
    } else if (step == "answer") {
      const std::wstring want = ButtonKey(Widen(steps.Word()));
      HWND dialog = nullptr;
      if (!Poll(5000, [&] { return (dialog = FindDialog()) != nullptr; })) {
        Fail("no message box to answer");
      }
      HWND button = nullptr;
      std::string seen;
      for (HWND child : Children(dialog)) {
        if (_wcsicmp(ClassOf(child).c_str(), L"Button") != 0) continue;
        seen += " \"" + Narrow(TextOf(child)) + "\"";
        if (ButtonKey(TextOf(child)) == want) button = child;
      }
      if (!button) Fail("no button \"" + Narrow(want) + "\" in the box; it has" + seen);
      PostMessageW(button, BM_CLICK, 0, 0);
      if (!Poll(5000, [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) {
        Fail("the message box stayed after pressing \"" + Narrow(want) + "\"");
      }
      Print("answered " + Narrow(want));
    } else if (step == "key") {
      const std::string name = steps.Word();
      std::vector<WORD> keys;
      if (name == "tab") keys = {VK_TAB};
      if (name == "shift+tab") keys = {VK_SHIFT, VK_TAB};
      if (name == "space") keys = {VK_SPACE};
      if (name == "enter") keys = {VK_RETURN};
      if (name == "escape") keys = {VK_ESCAPE};
      if (name == "alt+f4") keys = {VK_MENU, VK_F4};
      if (keys.empty()) Fail("unknown key \"" + name + "\"");
      std::vector<INPUT> inputs;
      for (WORD key : keys) inputs.push_back(KeyInput(key, 0));
      for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
        inputs.push_back(KeyInput(*it, KEYEVENTF_KEYUP));
      }
      SetForegroundWindow(Window());
      if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) !=
          inputs.size()) {
        Fail("SendInput failed for " + name);
      }
      Sleep(150);
    } else if (step == "type") {
      const std::wstring text = Widen(steps.Word());
      const HWND combo = ComboBox();
      // The keys go to the focused control: give the edit field the focus by
      // a click, then select its text so that the first key replaces it.
      RECT box;
      GetWindowRect(combo, &box);
      SetForegroundWindow(Window());
      MoveTo(POINT{box.left + 20, (box.top + box.bottom) / 2});
      SendMouse(MOUSEEVENTF_LEFTDOWN);
      Sleep(30);
      SendMouse(MOUSEEVENTF_LEFTUP);
      Sleep(100);
      SendMessageTimeoutW(combo, CB_SETEDITSEL, 0, MAKELPARAM(0, -1), SMTO_ABORTIFHUNG, 2000,
                          nullptr);
      std::vector<INPUT> inputs;
      for (wchar_t c : text) {
        INPUT input{};
        input.type = INPUT_KEYBOARD;
        input.ki.wScan = c;
        input.ki.dwFlags = KEYEVENTF_UNICODE;
        inputs.push_back(input);
        input.ki.dwFlags = KEYEVENTF_UNICODE | KEYEVENTF_KEYUP;
        inputs.push_back(input);
      }
      if (SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)) !=
          inputs.size()) {
        Fail("SendInput failed while typing");
      }
      // The edit field handles the keys in its own time: wait until it holds the text.
      if (!Poll(3000, [&] { return TextOf(combo) == text; })) {
        Fail("the combo box holds \"" + Narrow(TextOf(combo)) + "\" after typing \"" +
             Narrow(text) + "\"");
      }
      Print("typed \"" + Narrow(text) + "\"");
    } else if (step == "expect-checked") {
      const std::wstring caption = Widen(steps.Word());
      const int want = steps.Number();
      HWND box = nullptr;
      for (HWND child : Children(Window())) {
        if (TextOf(child) == caption) box = child;
      }
      if (!box) Fail("no check box \"" + Narrow(caption) + "\"");
      DWORD_PTR state = 0;
      SendMessageTimeoutW(box, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
      if (static_cast<int>(state == BST_CHECKED) != want) {
        Fail("\"" + Narrow(caption) + "\" is " + (state == BST_CHECKED ? "ticked" : "unticked"));
      }
      Print("\"" + Narrow(caption) + "\" " + (want ? "ticked" : "unticked"));
    } else if (step == "check-text") {
      const std::wstring want = Widen(steps.Word());
      bool found = false;
      for (HWND child : Children(Window())) found = found || TextOf(child) == want;
      if (!found) Fail("no control with the text \"" + Narrow(want) + "\"");
      Print("found \"" + Narrow(want) + "\"");
    } else if (step == "wait-text-start") {
      const std::wstring want = Widen(steps.Word());
      const int ms = steps.Number();
      std::wstring found;
      const bool seen = Poll(ms, [&] {
        for (HWND child : Children(Window())) {
          const std::wstring text = TextOf(child);
          if (text.compare(0, want.size(), want) == 0) {
            found = text;
            return true;
          }
        }
        return false;
      });
      if (!seen) Fail("no control's text begins with \"" + Narrow(want) + "\"");
      Print("text: " + Narrow(found));
    } else if (step == "list-items") {
      for (const std::wstring& item : ComboItems(ComboBox())) Print("item: " + Narrow(item));
    } else if (step == "pixel") {
      const int x = steps.Number(), y = steps.Number();
      Print("pixel " + std::to_string(x) + " " + std::to_string(y) + " " + Hex(PixelAt(x, y)));
    } else if (step == "expect-pixel") {
      const int x = steps.Number(), y = steps.Number();
      const uint32_t want = std::strtoul(steps.Word().c_str(), nullptr, 16);
      // The window may still be painting: poll for the colour.
      uint32_t got = 0;
      const bool matched = Poll(3000, [&] { return (got = PixelAt(x, y)) == want; });
      Print("pixel " + std::to_string(x) + " " + std::to_string(y) + " " + Hex(got));
      if (!matched) {
        Fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + Hex(got) +
             ", expected " + Hex(want));
      }
    } else if (step == "count-pixels") {
      const int x = steps.Number(), y = steps.Number(), w = steps.Number(), h = steps.Number();
      const uint32_t want = std::strtoul(steps.Word().c_str(), nullptr, 16);
      Print("count " + std::to_string(CountPixels(x, y, w, h, want).pixels));
    } else if (step == "count-rows") {
      const int x = steps.Number(), y = steps.Number(), w = steps.Number(), h = steps.Number();
      const uint32_t want = std::strtoul(steps.Word().c_str(), nullptr, 16);
      Print("rows " + std::to_string(CountPixels(x, y, w, h, want).rows));
    } else if (step == "focus") {
      const auto [kind, text] = Focus();
      Print("focus " + Narrow(kind) + ": " + Narrow(text));
    } else if (step == "expect-focus") {
      const std::wstring want = Widen(steps.Word());
      const int ms = steps.Number();
      std::pair<std::wstring, std::wstring> got;
      const bool found = Poll(ms, [&] { return (got = Focus()).second == want; });
      Print("focus " + Narrow(got.first) + ": " + Narrow(got.second));
      if (!found) {
        Fail("the focus is on \"" + Narrow(got.second) + "\" (" + Narrow(got.first) +
             "), not on \"" + Narrow(want) + "\"");
      }
    } else if (step == "window-pos") {
      const RECT r = WindowRect();
      Print("window " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
            std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
    } else if (step == "expect-accessible") {
      const std::wstring want = Widen(steps.Word());
      const long want_role = steps.Number();
      HWND control = nullptr;
      for (HWND child : Children(Window())) {
        if (TextOf(child) == want) control = child;
      }
      if (!control) Fail("no control \"" + Narrow(want) + "\"");
      const auto [name, role] = AccessibleNameAndRole(control);
      Print("accessible \"" + Narrow(name) + "\" role " + std::to_string(role));
      if (name != want || role != want_role) {
        Fail("the object of \"" + Narrow(want) + "\" is \"" + Narrow(name) + "\" role " +
             std::to_string(role) + ", not role " + std::to_string(want_role));
      }
    } else if (step == "wait-exit") {
      const int ms = steps.Number();
      if (!Poll(ms, [] { return !g_window || !IsWindow(g_window); })) {
        Fail("the window is still there after " + std::to_string(ms) + " ms");
      }
      Print("window gone");
    } else if (step == "terminate") {
      HWND target = g_window && IsWindow(g_window) ? g_window : FindDialog();
      if (!target) {
        Print("nothing to end");
        continue;
      }
      DWORD pid = 0;
      GetWindowThreadProcessId(target, &pid);
      HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid);
      if (!process) Fail("cannot open the process " + std::to_string(pid));
      TerminateProcess(process, 99);
      WaitForSingleObject(process, 5000);
      CloseHandle(process);
      Print("ended process " + std::to_string(pid));
    } else if (step == "query-end-session") {
      // As the system asks before a logoff: "refused" or "allowed" expected.
      const std::string want = steps.Word();
      DWORD_PTR answer = 1;
      if (!SendMessageTimeoutW(g_window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_BLOCK, 5000,
                               &answer)) {
        Fail("no answer to the end-of-session query");
      }
      const std::string got = answer ? "allowed" : "refused";
      Print("end of session " + got);
      if (got != want) Fail("the end of the session was " + got + ", not " + want);
    } else if (step == "end-session") {
      // The session ends anyway: the window is told and has this call's time.
      DWORD_PTR ignored = 0;
      if (!SendMessageTimeoutW(g_window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_BLOCK, 30000,
                               &ignored)) {
        Fail("the window did not take the end of the session");
      }
      Print("session ended");
    } else if (step == "sleep") {
      Sleep(static_cast<DWORD>(steps.Number()));
    } else {
      Fail("unknown step \"" + step + "\"");
    }
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  // Coordinates in real pixels, whatever the display's scale.
  SetProcessDPIAware();
  Steps steps(argc, argv);
  try {
    Run(steps);
  } catch (const Failure& failure) {
    std::fprintf(stderr, "driver: %s\n", failure.what.c_str());
    return 1;
  }
  return 0;
}
