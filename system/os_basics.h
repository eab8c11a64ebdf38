// The few operating-system facts the portable core needs, with one
// implementation per platform (system/posix, system/win32).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zipsetup {

// The value of an environment variable as UTF-8; empty when unset.
std::string EnvironmentText(const char* name);

// 64 bits from the system's randomness source (getrandom, RtlGenRandom);
// falls back to the clock and process id mixed when that source fails.
uint64_t SystemRandomSeed();

// Full path of the module that holds the running code, as UTF-8.
std::string ModuleFileName();

// Text in the system's OEM code page (the one DOS-era archives used) as
// UTF-8: Windows' own OEM code page there, code page 437 elsewhere.
std::string OemTextToUtf8(std::string_view bytes);

// Milliseconds on a clock that only moves forward (not the time of day).
int64_t MonotonicMilliseconds();

// Blocks the calling thread for `ms` milliseconds.
void SleepMilliseconds(int64_t ms);

// The local date and time as "YYYY-MM-DD HH:MM:SS".
std::string LocalTimestamp();

// The platform's own path separator: '\\' on Windows, '/' elsewhere.
char NativeSeparator();

}  // namespace zipsetup
