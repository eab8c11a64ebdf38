#include "system/text.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include "system/os_basics.h"

namespace zipsetup {

char AsciiUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string AsciiUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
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
  static std::mutex mutex;
  static std::mt19937_64 generator(SystemRandomSeed());
  std::string name;
  std::lock_guard lock(mutex);
  for (int i = 0; i < length; ++i) {
    switch (std::uniform_int_distribution<int>(0, 2)(generator)) {
      case 0:
        name += static_cast<char>('A' + std::uniform_int_distribution<int>(0, 24)(generator));
        break;
      case 1:
        name += static_cast<char>('a' + std::uniform_int_distribution<int>(0, 24)(generator));
        break;
      default:
        name += static_cast<char>('0' + std::uniform_int_distribution<int>(0, 8)(generator));
        break;
    }
  }
  return name;
}

std::string FormatSize(int decimals, int64_t size) {
  if (size < 1) return "-";
  if (size < 1024) return std::to_string(size) + " b";
  static constexpr struct {
    int shift;
    const char* unit;
  } kUnits[] = {{50, " pb"}, {40, " tb"}, {30, " gb"}, {20, " mb"}, {10, " kb"}};
  for (const auto& u : kUnits) {
    const int64_t divisor = int64_t{1} << u.shift;
    if (size < divisor) continue;
    // Whole and fraction apart, so the text never depends on the locale and
    // large sizes lose no precision in a double.
    const int64_t whole = size / divisor;
    const int64_t rest = size % divisor;
    char buffer[64];
    const double value = static_cast<double>(whole) + static_cast<double>(rest) / divisor;
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals < 0 ? 0 : decimals, value);
    // snprintf follows the C locale, which a GUI program never changes; still,
    // the decimal separator we show is always a dot.
    for (char* c = buffer; *c; ++c) {
      if (*c == ',') *c = '.';
    }
    return buffer + std::string(u.unit);
  }
  return "-";
}

bool PointInRect(Point point, Rect rect) {
  if (rect.left > rect.right) SwapInts(rect.left, rect.right);
  if (rect.top > rect.bottom) SwapInts(rect.top, rect.bottom);
  return rect.left <= point.x && point.x <= rect.right && rect.top <= point.y &&
         point.y <= rect.bottom;
}

void Pause(double units, const std::function<void(int64_t remaining_ms)>& process_events) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                      std::chrono::duration<double>(units * 0.864));
  for (;;) {
    const auto now = Clock::now();
    if (now > end) return;
    const int64_t remaining =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - now).count() + 1;
    if (process_events) {
      process_events(remaining);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(remaining));
    }
  }
}

void SwapInts(int32_t& a, int32_t& b) {
  const int32_t t = a;
  a = b;
  b = t;
}

}  // namespace zipsetup
