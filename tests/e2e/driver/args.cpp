/*
 * Turns the command line into checked, typed step arguments. Args::Read walks a step's shape and
 * takes words from the shared Words cursor, so each name must consume exactly its own words or the
 * following steps would be read from the wrong place. Every value is stored with its name and
 * kind, and the getters look it up by both. Bad input ends in Fail, which does not return.
 */
#include "tests/e2e/driver/args.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <iterator>

#include "tests/e2e/driver/output.h"
#include "tests/e2e/driver/text.h"

namespace driver {

namespace {

constexpr std::string_view kNumberNames[] = {"X", "Y", "DX", "DY", "W", "H", "MS", "ROLE"};

bool IsNumberName(std::string_view name) {
  return std::find(std::begin(kNumberNames), std::end(kNumberNames), name) !=
         std::end(kNumberNames);
}

std::vector<std::string> Split(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t end = text.find(separator, start);
    // At the last part `end` is npos, and substr cuts the oversized count to what is left.
    const std::string_view part = text.substr(start, end - start);
    // Empty parts are dropped, so an empty shape gives no names and its step takes no words.
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The whole of `word` in base 10 or 16; false for anything else (a sign only
// in base 10).
bool ParseWhole(const std::string& word, int base, long& value) {
  // strtol accepts a sign in base 16 too; without this test "-12345", six characters long, would
  // pass as a colour.
  if (word.empty() || (base == 16 && (word[0] == '-' || word[0] == '+'))) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an older error would reject a good
  // number.
  errno = 0;
  value = std::strtol(word.c_str(), &end, base);
  return *end == '\0' && errno == 0;
}

}  // namespace

Words::Words(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; ++i) words_.push_back(Narrow(argv[i]));
}

std::string Words::Next(const std::string& wanted) {
  // `at_` is 0 when the command line is empty, and there is no previous word to quote.
  if (Done()) Fail("missing " + wanted + (at_ ? " after \"" + words_[at_ - 1] + "\"" : ""));
  return words_[at_++];
}

Args Args::Read(const std::string& step, std::string_view shape, Words& words) {
  Args args;
  args.step_ = step;
  for (const std::string& name : Split(shape, ' ')) {
    args.values_.push_back(ReadOne(step, name, words));
  }
  return args;
}

Args::Value Args::ReadOne(const std::string& step, const std::string& name, Words& words) {
  // An optional word is only peeked at: with "[right]", a next word "right" is consumed, while
  // "sleep" stays for the next step.
  if (name.size() > 2 && name.front() == '[' && name.back() == ']') {
    const std::string flag = name.substr(1, name.size() - 2);
    const bool given = words.NextIs(flag);
    if (given) words.Next(flag);
    // Stored without the brackets, so a handler asks for Flag("right").
    return Value{flag, Kind::kFlag, given ? flag : "", 0};
  }
  const std::string word = words.Next(name + " of " + step);
  if (name.find('|') != std::string::npos) {
    for (const std::string& choice : Split(name, '|')) {
      if (word == choice) return Value{name, Kind::kChoice, word, 0};
    }
    Fail(step + ": \"" + word + "\" is not one of " + name);
  }
  long value = 0;
  if (name == "RRGGBB") {
    if (word.size() != 6 || !ParseWhole(word, 16, value)) {
      Fail(step + ": \"" + word + "\" is no RRGGBB colour");
    }
    return Value{name, Kind::kColour, word, value};
  }
  if (IsNumberName(name)) {
    if (!ParseWhole(word, 10, value)) Fail(step + ": not a number: \"" + word + "\"");
    return Value{name, Kind::kNumber, word, value};
  }
  return Value{name, Kind::kText, word, 0};
}

// `or_kind` lets Text accept a choice as well as free text; the other getters pass one kind twice.
const Args::Value& Args::Get(std::string_view name, Kind kind, Kind or_kind) const {
  for (const Value& value : values_) {
    if (value.name == name && (value.kind == kind || value.kind == or_kind)) return value;
  }
  Fail(step_ + ": the step table gives it no argument " + std::string(name) + " of that kind");
}

std::string Args::Text(std::string_view name) const {
  return Get(name, Kind::kText, Kind::kChoice).word;
}

std::wstring Args::WideText(std::string_view name) const { return Widen(Text(name)); }

int Args::Number(std::string_view name) const {
  // A long has 32 bits on Windows, so the cast to int loses nothing.
  return static_cast<int>(Get(name, Kind::kNumber, Kind::kNumber).number);
}

uint32_t Args::Colour(std::string_view name) const {
  return static_cast<uint32_t>(Get(name, Kind::kColour, Kind::kColour).number);
}

bool Args::Flag(std::string_view word) const {
  return !Get(word, Kind::kFlag, Kind::kFlag).word.empty();
}

}  // namespace driver
