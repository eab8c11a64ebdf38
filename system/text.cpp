#include "system/text.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "system/os_basics.h"
#include "system/thread.h"

namespace zipsetup {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

bool IsWebAddress(std::string_view address) {
  const std::string upper = AsciiUpper(address.substr(0, 8));
  return upper.starts_with("HTTP://") || upper.starts_with("HTTPS://");
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiUpper(a[i]) != AsciiUpper(b[i])) return false;
  }
  return true;
}

std::string_view TrimControl(std::string_view text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

int FieldCount(std::string_view text, const DelimiterSet& delimiters) {
  if (text.empty()) return 0;
  int count = 1;
  for (unsigned char c : text) {
    if (delimiters.Contains(c)) ++count;
  }
  return count;
}

std::string ExtractField(std::string_view text, int n, const DelimiterSet& delimiters, bool trim) {
  const int count = FieldCount(text, delimiters);
  if (n < 0) n = count + 1 + n;
  if (n <= 0 || n > count) return {};
  size_t start = 0;
  int field = 1;
  for (size_t i = 0; i < text.size(); ++i) {
    if (!delimiters.Contains(static_cast<unsigned char>(text[i]))) continue;
    if (field == n) {
      std::string_view f = text.substr(start, i - start);
      return std::string(trim ? TrimControl(f) : f);
    }
    ++field;
    start = i + 1;
  }
  std::string_view f = text.substr(start);
  return std::string(trim ? TrimControl(f) : f);
}

int WordIndex(std::string_view word, std::string_view list, const DelimiterSet& delimiters,
              bool case_sensitive) {
  const int count = FieldCount(list, delimiters);
  for (int i = 1; i <= count; ++i) {
    const std::string field = ExtractField(list, i, delimiters, true);
    if (case_sensitive ? field == word : EqualsIgnoreAsciiCase(field, word)) return i;
  }
  return 0;
}

namespace {

size_t FindFrom(std::string_view text, std::string_view pattern, size_t from, bool case_sensitive) {
  if (case_sensitive) return text.find(pattern, from);
  if (pattern.size() > text.size()) return std::string_view::npos;
  for (size_t i = from; i + pattern.size() <= text.size(); ++i) {
    if (EqualsIgnoreAsciiCase(text.substr(i, pattern.size()), pattern)) return i;
  }
  return std::string_view::npos;
}

}  // namespace

std::string ReplaceAllText(std::string_view text, std::string_view pattern,
                           std::string_view replacement, bool case_sensitive) {
  std::string out(text);
  if (pattern.empty() || pattern == replacement) return out;
  // Restarting at the front after each replacement is what makes "aabb" minus
  // "ab" empty. A replacement holding the pattern would loop forever that way,
  // so then the search goes on after the inserted text instead.
  const bool restart = FindFrom(replacement, pattern, 0, case_sensitive) == std::string_view::npos;
  size_t from = 0;
  for (;;) {
    const size_t at = FindFrom(out, pattern, from, case_sensitive);
    if (at == std::string_view::npos) return out;
    out.replace(at, pattern.size(), replacement);
    from = restart ? 0 : at + replacement.size();
  }
}

std::string RemoveText(std::string_view text, std::string_view pattern, bool case_sensitive) {
  return ReplaceAllText(text, pattern, {}, case_sensitive);
}

std::string RandomName(int length) {
  // SplitMix64 over a seed from the system: enough for names nobody can guess
  // in advance, with none of the standard engines' size in the setup program.
  static Mutex mutex;
  static uint64_t state = SystemRandomSeed();
  const auto next = [](uint64_t below) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<int>((z ^ (z >> 31)) % below);
  };
  std::string name;
  const MutexLock lock(mutex);
  for (int i = 0; i < length; ++i) {
    switch (next(3)) {
      case 0:
        name += static_cast<char>('A' + next(25));
        break;
      case 1:
        name += static_cast<char>('a' + next(25));
        break;
      default:
        name += static_cast<char>('0' + next(9));
        break;
    }
  }
  return name;
}

std::string DecimalText(uint64_t value, int width) {
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
    value /= 10;
  } while (value > 0);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string HexText(uint64_t value, int width) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789ABCDEF"[value % 16]);
    value /= 16;
  } while (value > 0);
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

std::string FormatSize(int decimals, int64_t size) {
  if (size < 1) return "-";
  if (size < 1024) return std::to_string(size) + " b";
  static constexpr struct {
    int shift;
    const char* unit;
  } kUnits[] = {{50, " pb"}, {40, " tb"}, {30, " gb"}, {20, " mb"}, {10, " kb"}};
  const int places = std::clamp(decimals, 0, 3);
  uint64_t scale = 1;
  for (int i = 0; i < places; ++i) scale *= 10;
  for (const auto& u : kUnits) {
    const uint64_t divisor = uint64_t{1} << u.shift;
    if (static_cast<uint64_t>(size) < divisor) continue;
    // In whole numbers, so the text never depends on the locale or on a
    // double's precision: whole units, then the fraction's digits, rounded.
    uint64_t whole = static_cast<uint64_t>(size) / divisor;
    const uint64_t rest = (static_cast<uint64_t>(size) % divisor) * scale;  // < 2^60
    uint64_t fraction = rest / divisor;
    const uint64_t left = rest % divisor;
    if (2 * left > divisor || (2 * left == divisor && (places > 0 ? fraction : whole) % 2 == 1)) {
      if (++fraction == scale) {
        fraction = 0;
        ++whole;
      }
    }
    std::string text = DecimalText(whole);
    if (places > 0) text += "." + DecimalText(fraction, places);
    return text + u.unit;
  }
  return "-";
}

void Pause(int64_t milliseconds, const std::function<void(int64_t remaining_ms)>& process_events) {
  // One more for the clock's reading falling anywhere within its millisecond:
  // at least the whole pause.
  const int64_t end = MonotonicMilliseconds() + milliseconds + 1;
  for (;;) {
    const int64_t now = MonotonicMilliseconds();
    if (now >= end) return;
    const int64_t remaining = end - now;
    if (process_events) {
      process_events(remaining);
    } else {
      SleepMilliseconds(remaining);
    }
  }
}

}  // namespace zipsetup
