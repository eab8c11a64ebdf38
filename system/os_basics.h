// The few operating-system facts the portable core needs, with one
// implementation per platform (system/posix, system/win32).
#pragma once

#include <cstdint>
#include <string>

namespace zipsetup {

// The value of an environment variable as UTF-8; empty when unset.
std::string EnvironmentText(const char* name);

// 64 bits from the system's randomness source (getrandom, RtlGenRandom);
// falls back to the clock and process id mixed when that source fails.
uint64_t SystemRandomSeed();

// Full path of the module that holds the running code, as UTF-8.
std::string ModuleFileName();

// The platform's own path separator: '\\' on Windows, '/' elsewhere.
char NativeSeparator();

}  // namespace zipsetup
