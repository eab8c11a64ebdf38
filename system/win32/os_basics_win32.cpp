#include <windows.h>

#include <string>
#include <vector>

#include "system/cp437.h"
#include "system/os_basics.h"
#include "system/text.h"
#include "system/win32/utf.h"

// RtlGenRandom, exported by advapi32 as SystemFunction036.
extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);

namespace zipsetup {

std::string EnvironmentText(const char* name) {
  const std::wstring wname = win32::Widen(name);
  const DWORD n = GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(got < n ? got : 0);
  return win32::Narrow(value);
}

uint64_t SystemRandomSeed() {
  uint64_t seed = 0;
  if (SystemFunction036(&seed, sizeof seed)) return seed;
  LARGE_INTEGER ticks{};
  QueryPerformanceCounter(&ticks);
  return static_cast<uint64_t>(ticks.QuadPart) * 0x9E3779B97F4A7C15ull ^ GetCurrentProcessId();
}

std::string ModuleFileName() {
  // The module that holds this code: the exe, or a DLL built from it.
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&ModuleFileName), &module);
  std::vector<wchar_t> buffer(MAX_PATH + 1);
  for (;;) {
    const DWORD n = GetModuleFileNameW(module, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return {};
    if (n < buffer.size()) return win32::Narrow(std::wstring_view(buffer.data(), n));
    buffer.resize(buffer.size() * 2);  // long paths: grow until it fits
  }
}

int64_t MonotonicMilliseconds() {
  // The performance counter, not the tick count: ticks come every 10-16 ms,
  // so a pause measured in them could end a whole tick early.
  static const int64_t frequency = [] {
    LARGE_INTEGER f{};
    return QueryPerformanceFrequency(&f) && f.QuadPart > 0 ? f.QuadPart : 0;
  }();
  LARGE_INTEGER now{};
  if (frequency == 0 || !QueryPerformanceCounter(&now)) {
    return static_cast<int64_t>(GetTickCount64());
  }
  return now.QuadPart / frequency * 1000 + now.QuadPart % frequency * 1000 / frequency;
}

void SleepMilliseconds(int64_t ms) {
  if (ms > 0) Sleep(static_cast<DWORD>(ms));
}

std::string LocalTimestamp() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  return DecimalText(now.wYear, 4) + "-" + DecimalText(now.wMonth, 2) + "-" +
         DecimalText(now.wDay, 2) + " " + DecimalText(now.wHour, 2) + ":" +
         DecimalText(now.wMinute, 2) + ":" + DecimalText(now.wSecond, 2);
}

std::string OemTextToUtf8(std::string_view bytes) {
  if (bytes.empty()) return {};
  const int size = static_cast<int>(bytes.size());
  const int n = MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, nullptr, 0);
  if (n <= 0) return Cp437ToUtf8(bytes);
  std::wstring wide(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_OEMCP, 0, bytes.data(), size, wide.data(), n);
  return win32::Narrow(wide);
}

char NativeSeparator() { return '\\'; }

}  // namespace zipsetup
