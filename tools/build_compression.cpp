#include "tools/build_compression.h"

#include <charconv>

namespace zipsetup::tool {

namespace {

struct CompressionName {
  const char* name;
  PackageCompression compression;
  int max_level;  // 0: takes no level
  int default_level;
};

constexpr CompressionName kCompressions[] = {
    {"zstd", PackageCompression::kZstd, kZstdMaxLevel, kZstdDefaultLevel},
    {"deflate", PackageCompression::kDeflate, kDeflateMaxLevel, kDeflateDefaultLevel},
    {"store", PackageCompression::kStore, 0, 0},
};

// The compression `cl` names; null when it names none we know.
const CompressionName* Named(const CommandLine& cl) {
  const std::string name = cl.compression.empty() ? "zstd" : cl.compression;
  for (const CompressionName& c : kCompressions) {
    if (name == c.name) return &c;
  }
  return nullptr;
}

// The whole decimal number `text` is; 0 when it is none.
int WholeNumber(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

}  // namespace

std::optional<std::string> CompressionProblem(const CommandLine& cl) {
  const CompressionName* c = Named(cl);
  if (!c) return "--compression takes zstd, deflate or store, not \"" + cl.compression + "\"";
  if (cl.level.empty()) return std::nullopt;
  if (c->max_level == 0) return std::string("--level does not go with --compression ") + c->name;
  const int level = WholeNumber(cl.level);
  if (level < 1 || level > c->max_level) {
    return std::string("--level for ") + c->name + " is 1 to " + std::to_string(c->max_level) +
           ", not \"" + cl.level + "\"";
  }
  return std::nullopt;
}

void ApplyCompression(const CommandLine& cl, PackageOptions& options) {
  const CompressionName* c = Named(cl);
  options.compression = c->compression;
  options.level = cl.level.empty() ? c->default_level : WholeNumber(cl.level);
}

std::string BuildSummary(const std::string& output, const PackageFacts& facts,
                         const PackageOptions& options) {
  std::string method = "stored";
  for (const CompressionName& c : kCompressions) {
    if (c.compression == options.compression && c.max_level > 0) {
      method = std::string("with ") + c.name + " level " + std::to_string(options.level);
    }
  }
  return "built " + Printable(output) + ": " + PackageFigures(facts.package) + " " + method + "\n" +
         FactLines(facts);
}

}  // namespace zipsetup::tool
