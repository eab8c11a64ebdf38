// The self-contained setup: the setup program as built, the marker, then the
// package, which runs to the end of the file. Written by `zipsetup build
// --stub` and read by every tool that takes a package; the setup program
// itself finds its package with LocatePackage (locator.h).
#pragma once

#include <string>
#include <string_view>

namespace zipsetup {

class ArchiveReader;
class File;

// How often the package marker occurs in `bytes`, overlapping occurrences
// counted. Never fails.
size_t CountPackageMarkers(std::string_view bytes);

// The setup program a self-contained setup is built on, read whole: a file of
// at most 2 GiB whose image holds the marker exactly once (our own setup
// program). Throws FileError saying what is wrong.
std::string ReadSetupStub(const std::string& path);

// Writes the stub and the marker at the file's position; the package follows.
// Throws FileError.
void WriteSetupHead(File& out, std::string_view stub);

// Opens `path` on `reader`: a plain package, or the package behind the second
// marker of a self-contained setup, up to a signature added after it was
// built. Throws ArchiveError as SetFileName does.
void OpenPackageOrSetup(ArchiveReader& reader, const std::string& path);

}  // namespace zipsetup
