// build's --compression and --level, and what build prints when it succeeds.
#pragma once

#include <string>

#include "package/zip_writer.h"
#include "tools/package_summary.h"
#include "tools/tool.h"

namespace zipsetup::tool {

// The compression and level that `cl` asks for (zstd at its default level
// when it names none) into `options`. Assumes CompressionProblem found nothing.
void ApplyCompression(const CommandLine& cl, PackageOptions& options);

// What build prints on success: the headline "built OUTPUT: 3,456,789 bytes
// packed into 1,234,567 (0.357 of the content) with zstd level 12" and the
// fact lines, each line ending in "\n".
std::string BuildSummary(const std::string& output, const PackageFacts& facts,
                         const PackageOptions& options);

}  // namespace zipsetup::tool
