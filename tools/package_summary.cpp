#include "tools/package_summary.h"

#include <cstdio>

#include "tools/tool.h"

namespace zipsetup::tool {

namespace {

std::string Line(const char* key, const std::string& value) {
  char head[16];
  std::snprintf(head, sizeof head, "  %-9s ", key);
  return head + value + "\n";
}

// What the setup starts on Windows of one width: its own line's program, else
// the other's (a 32-bit application names Win32 alone), as the install does.
std::string ProgramText(const std::string& own, const char* own_key, const std::string& other,
                        const char* other_key) {
  if (!own.empty()) return Printable(own);
  if (!other.empty()) {
    return Printable(other) + " (no " + own_key + " line: the " + other_key + " program serves)";
  }
  return "none";
}

}  // namespace

std::string Grouped(uint64_t value) {
  const std::string digits = std::to_string(value);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  return grouped;
}

std::string PackageFigures(const PackageSummary& summary) {
  char ratio[32] = "no content";
  if (summary.content_bytes > 0) {
    std::snprintf(
        ratio, sizeof ratio, "%.3f of the content",
        static_cast<double>(summary.package_bytes) / static_cast<double>(summary.content_bytes));
  }
  return Grouped(summary.content_bytes) + " bytes packed into " + Grouped(summary.package_bytes) +
         " (" + ratio + ")";
}

std::string FactLines(const PackageFacts& facts) {
  const Manifest& m = facts.manifest;
  std::string lines = Line("title:", m.title ? Printable(*m.title) : "none");
  lines += Line("version:", m.version ? Printable(*m.version) : "none");
  lines += Line("32-bit:", ProgramText(m.exe32, "Win32", m.exe64, "Win64"));
  lines += Line("64-bit:", ProgramText(m.exe64, "Win64", m.exe32, "Win32"));
  lines += Line("items:", std::to_string(facts.package.entries) + " (" +
                              std::to_string(facts.package.compressed_entries) + " compressed)");
  lines += Line("file:",
                std::string(facts.self_contained ? "a self-contained setup" : "a plain package") +
                    " of " + Grouped(facts.file_bytes) + " bytes");
  if (!facts.stub.empty()) lines += Line("stub:", Printable(facts.stub));
  return lines;
}

}  // namespace zipsetup::tool
