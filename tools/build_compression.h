// build's --compression and --level, and the line that sums a build up.
#pragma once

#include <string>

#include "package/zip_writer.h"
#include "tools/tool.h"

namespace zipsetup::tool {

// The compression and level that `cl` asks for (zstd at its default level
// when it names none) into `options`. Assumes CompressionProblem found nothing.
void ApplyCompression(const CommandLine& cl, PackageOptions& options);

// "built OUTPUT: 12 entries (9 compressed), 3,456,789 bytes packed into
// 1,234,567 (0.357 of the content) with zstd level 12".
std::string BuildSummary(const std::string& output, const PackageSummary& summary,
                         const PackageOptions& options);

}  // namespace zipsetup::tool
