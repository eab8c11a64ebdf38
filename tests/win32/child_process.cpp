// A child for the process tests. It writes the command line it received and
// its arguments as the C runtime split them, one per line, into the file named
// by ZS_CHILD_REPORT (when set), then exits with the code given as its first
// argument. "sleep MS" waits that long first and exits with 0.
#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <string>

int wmain(int argc, wchar_t** argv) {
  wchar_t report[MAX_PATH] = {};
  if (GetEnvironmentVariableW(L"ZS_CHILD_REPORT", report, MAX_PATH) > 0) {
    HANDLE file = CreateFileW(report, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
      std::wstring text = GetCommandLineW();
      for (int i = 1; i < argc; ++i) text += std::wstring(L"\n") + argv[i];
      DWORD written = 0;
      WriteFile(file, text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written,
                nullptr);
      CloseHandle(file);
    }
  }
  if (argc >= 3 && std::wcscmp(argv[1], L"sleep") == 0) {
    Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
    return 0;
  }
  return argc >= 2 ? static_cast<int>(std::wcstoul(argv[1], nullptr, 10)) : 0;
}
