// Stateless text functions over the program's UTF-8 strings.
//
// Positions are byte positions, a "character" is one byte, and case folding
// touches the ASCII letters only. None of these functions reports an error:
// out-of-range indexes give the empty text.
#pragma once

#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace zipsetup {

// A set of byte values that separate fields.
class DelimiterSet {
 public:
  DelimiterSet() = default;
  explicit DelimiterSet(std::string_view chars) {
    for (unsigned char c : chars) bits_.set(c);
  }
  bool Contains(unsigned char c) const { return bits_.test(c); }

 private:
  std::bitset<256> bits_;
};

// ASCII-only case folding.
char AsciiUpper(char c);
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Whether `address` starts with "http://" or "https://" in any letter case:
// the only addresses the setup hands to the system's handler.
bool IsWebAddress(std::string_view address);

// Removes every byte <= 32 from both ends.
std::string_view TrimControl(std::string_view text);

// Number of fields: 0 for the empty text, else 1 + the count of delimiter bytes.
int FieldCount(std::string_view text, const DelimiterSet& delimiters);

// The n-th field (1-based; negative n counts from the end). Empty when n is 0
// or out of range. With `trim`, the field loses its leading and trailing bytes <= 32.
std::string ExtractField(std::string_view text, int n, const DelimiterSet& delimiters, bool trim);

// 1-based index of the first field of `list` (trimmed) equal to `word`
// (untrimmed); 0 when there is none.
int WordIndex(std::string_view word, std::string_view list, const DelimiterSet& delimiters,
              bool case_sensitive);

// Replaces occurrences until none is left, each search starting again at the
// front (removing "ab" from "aabb" gives ""). A replacement that contains the
// pattern would never end; then each search continues after the inserted text.
std::string ReplaceAllText(std::string_view text, std::string_view pattern,
                           std::string_view replacement, bool case_sensitive);
std::string RemoveText(std::string_view text, std::string_view pattern, bool case_sensitive);

// `length` random characters from A-Y, a-y and 0-8, from a generator seeded
// once per process from the system's randomness source.
std::string RandomName(int length);

// `value` in decimal digits, zeros in front up to `width` digits.
std::string DecimalText(uint64_t value, int width = 1);
// `value` in upper-case hexadecimal digits, zeros in front up to `width`.
std::string HexText(uint64_t value, int width = 1);

// "-" for sizes below 1; "N b" below 1024; else size / unit with `decimals`
// digits (0 to 3) after a dot and " kb", " mb", " gb", " tb" or " pb",
// rounded to the nearest, a tie to an even last digit.
std::string FormatSize(int decimals, int64_t size);

// Waits until at least `milliseconds` have passed. When `process_events` is
// set it is called with the time left in milliseconds and should handle
// pending events, waiting for new ones at most that long; when it is empty the
// thread just sleeps.
void Pause(int64_t milliseconds, const std::function<void(int64_t remaining_ms)>& process_events);

}  // namespace zipsetup
