#include "tools/build_compression.h"

#include <charconv>
#include <cstdio>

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

// 1234567 as "1,234,567".
std::string Grouped(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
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

std::string BuildSummary(const std::string& output, const PackageSummary& summary,
                         const PackageOptions& options) {
  std::string method = "stored";
  for (const CompressionName& c : kCompressions) {
    if (c.compression == options.compression && c.max_level > 0) {
      method = std::string("with ") + c.name + " level " + std::to_string(options.level);
    }
  }
  char ratio[32] = "no content";
  if (summary.content_bytes > 0) {
    std::snprintf(
        ratio, sizeof ratio, "%.3f of the content",
        static_cast<double>(summary.package_bytes) / static_cast<double>(summary.content_bytes));
  }
  return "built " + output + ": " + std::to_string(summary.entries) + " entries (" +
         std::to_string(summary.compressed_entries) + " compressed), " +
         Grouped(summary.content_bytes) + " bytes packed into " + Grouped(summary.package_bytes) +
         " (" + ratio + ") " + method;
}

}  // namespace zipsetup::tool
