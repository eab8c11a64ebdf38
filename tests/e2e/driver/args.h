// The driver's command line: words, read into steps by each step's shape.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

// The words of the command line after the program's name, read in order.
class Words {
 public:
  Words(int argc, wchar_t** argv);
  bool Done() const { return at_ >= words_.size(); }
  // The next word; fails, naming `wanted`, when none is left.
  std::string Next(const std::string& wanted);
  bool NextIs(std::string_view word) const { return !Done() && words_[at_] == word; }

 private:
  std::vector<std::string> words_;
  size_t at_ = 0;
};

// The arguments of one step, read as its shape says. A shape is a list of
// names, as the usage lists them; each name takes one word:
//   X Y DX DY W H MS ROLE   a whole number
//   RRGGBB                  a colour: six hex digits
//   a|b                     one of these words
//   [word]                  this word, or nothing when the next word differs
//   any other name          any text
// A handler asks for an argument by its name in the shape; asking for one
// that the shape lacks, or as another kind, is a slip in the step table and
// fails the run.
class Args {
 public:
  static Args Read(const std::string& step, std::string_view shape, Words& words);

  std::string Text(std::string_view name) const;  // any text, or the word of a|b
  std::wstring WideText(std::string_view name) const;
  int Number(std::string_view name) const;
  uint32_t Colour(std::string_view name) const;
  bool Flag(std::string_view word) const;  // [word] given

 private:
  enum class Kind { kText, kNumber, kColour, kChoice, kFlag };
  struct Value {
    std::string name;
    Kind kind;
    std::string word;  // empty for an absent [word]
    long number = 0;   // a number's or a colour's value
  };

  static Value ReadOne(const std::string& step, const std::string& name, Words& words);
  const Value& Get(std::string_view name, Kind kind, Kind or_kind) const;

  std::string step_;
  std::vector<Value> values_;
};

}  // namespace driver
