// The bodies of the fuzz targets, shared with the regression test that runs
// the kept crashing inputs in the normal test run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zipsetup::fuzz {

// Writes `data` as a package into `work` (an existing folder), opens it,
// lists it, reads items into memory and the manifest, extracts everything to
// `work`/out, verifies, and removes what it wrote. Aborts when an invariant
// breaks (a progress value out of range, a file written outside out/).
void RunArchive(const uint8_t* data, size_t size, const std::string& work);

// Puts `data` as the stored data of a zstd entry into a package in `work`
// and reads it; aborts when the reader's outcome or content differs from the
// library's one-shot decoder under the reader's rules (one frame, no
// dictionary, a window of at most 8 MiB).
void RunZstdFrame(const uint8_t* data, size_t size, const std::string& work);

// Parses `data` as a manifest and checks the result's invariants.
void RunManifest(const uint8_t* data, size_t size);

}  // namespace zipsetup::fuzz
