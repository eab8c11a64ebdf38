#include "tools/help_text.h"

#include <string>

#include "package/zip_writer.h"

namespace zipsetup::tool {

namespace {

// Each text ends in a line break; none is wider than 80 columns.

constexpr char kGeneral[] = R"(usage: zipsetup list    [--password PW] PACKAGE
       zipsetup extract [--password PW] [--exclude MASKS] PACKAGE DEST
       zipsetup verify  [--password PW] PACKAGE
       zipsetup build   [--password PW] [--stub SETUP_EXE | --package-only]
                        [--icon ICON_FILE]
                        [--uninstaller UNINSTALL_EXE | --no-uninstaller]
                        [--compression zstd|deflate|store] [--level N]
                        SOURCE_DIR -o OUTPUT
       zipsetup help [COMMAND]
       zipsetup --version

Commands:
  build     pack a folder into a self-contained setup, or a plain package
  list      list the items of a package
  extract   extract a package into a folder
  verify    check a package the way the setup reads it

PACKAGE is a plain package (Setup.dat) or a self-contained setup.
"zipsetup help COMMAND" or "zipsetup COMMAND --help" describes a command and
its options; "zipsetup help build" also describes Info.txt.

Exit status: 0 success; 1 some items failed (one "failed<TAB>name<TAB>reason"
line each on stderr); 2 a file cannot be used or the command line is wrong
(one "zipsetup: <file>: <problem>" line on stderr).
)";

constexpr char kPasswordOption[] =
    R"(  --password PW       the package password; default: this kit's, the one its
                      Setup.exe was built with (a setup installs only packages
                      made with its own password)
  -h, --help          this help
)";

constexpr char kBuild[] = R"(usage: zipsetup build [OPTIONS] SOURCE_DIR -o OUTPUT

Packs SOURCE_DIR into OUTPUT: a self-contained setup (the setup program with
the package behind it) or, with --package-only, a plain package to ship as
Setup.dat beside a Setup.exe. SOURCE_DIR holds the application's files as
they should land in the destination folder, and Info.txt at its top. What the
setup could not install as it is (a name Windows refuses, a link leading out
of SOURCE_DIR, no usable Info.txt) stops the build before anything is
written, and a build that fails leaves an earlier OUTPUT as it was.

Options:
  -o, --output OUTPUT
                      the file to write (required), not inside SOURCE_DIR
  --stub SETUP_EXE    the setup program to put in front of the package;
                      default: the kit's Setup.exe, in ../share/zipsetup/ from
                      the folder of zipsetup, else beside zipsetup
  --package-only      write a plain package, without a setup program
  --icon ICON_FILE    the setup's icon, an .ico file; default: the icon of the
                      Win32 program, else of the Win64 program, else the kit's
  --uninstaller UNINSTALL_EXE
                      the uninstall.exe to pack; default: the one beside
                      --stub, else the kit's. An uninstall.exe at the top of
                      SOURCE_DIR is packed instead of either
  --no-uninstaller    pack no uninstaller: installs of the package cannot be
                      removed from the list of installed programs
  --compression zstd|deflate|store
                      zstd (the default) packs smallest; deflate makes a
                      package that every unzip reads; store compresses nothing
)";

constexpr char kManifest[] = R"(
Info.txt at the top of SOURCE_DIR holds one KEY=VALUE line each; keys are
read without regard to letter case, blanks around key and value are ignored.
Lines starting with # or ; are comments. The setup ignores a line with any
other key, and build warns about it. Save Info.txt as UTF-8, with or without
a byte-order mark; build refuses one saved as UTF-16.
  Title=NAME          required: the application's name, shown in the window;
                      it names the destination folder, the shortcut and the
                      entry in the list of installed programs, so it must be
                      a valid folder name
  Version=TEXT        shown in the window, in the list of installed programs
                      and in the setup's file properties
  Win32=PATH          the program inside SOURCE_DIR (such as bin\App.exe) that
                      the shortcut and the launch after the install start on
                      32-bit Windows; alone, it serves 64-bit Windows too
  Win64=PATH          the same for 64-bit Windows; alone, it serves both
  WinArm64=PATH       the program for ARM64 Windows: read, but not used yet
                      (ARM64 Windows gets the Win64 program)
  WebPage=URL         an http:// or https:// page opened after the install;
                      one line per page
  VSTPlugin=1         offer links to the installed folder in the common VST
                      plug-in folders (any value, even 0, offers them)
  Publisher=NAME      who makes the application: the company in the setup's
                      file properties and the publisher of its uninstall
                      entry; default: the kit's publisher
  PublisherURL=URL    the publisher's web address, for the uninstall entry
  SupportContact=TEXT where users get help (an e-mail address or a web page),
                      for the uninstall entry

On success build prints on stdout the line "built OUTPUT: ..." with the size
of the content and of the package, their ratio and the compression, then one
"  key: value" line each for the title, the version, the program the setup
starts on 32-bit and on 64-bit Windows, the items (how many went in
compressed), the file and the setup program it was built on. Warnings go to
stderr.

Exit status: 0 built; 1 SOURCE_DIR holds what a package cannot carry (one
"failed<TAB>path<TAB>reason" line each on stderr), or OUTPUT cannot be
written; 2 a file named on the command line cannot be used, or the command
line is wrong.
)";

constexpr char kList[] = R"(usage: zipsetup list [--password PW] PACKAGE

Lists the items of PACKAGE, a plain package (Setup.dat) or a self-contained
setup, on stdout: one line each of "f" (a file) or "d" (a folder), the
unpacked size in bytes and the name, separated by tabs.

Options:
)";

constexpr char kListEnd[] = R"(
Exit status: 0 listed; 2 PACKAGE cannot be opened, or the command line is
wrong.
)";

constexpr char kExtract[] =
    R"(usage: zipsetup extract [--password PW] [--exclude MASKS] PACKAGE DEST

Extracts the items of PACKAGE, a plain package (Setup.dat) or a
self-contained setup, below the folder DEST (made when missing), the way the
setup installs them: an item whose name could lead out of DEST, or whose path
passes through a link in DEST, fails instead.

Options:
  --exclude MASKS     the items to leave out: masks with * and ? separated by
                      ";", letter case ignored; a mask matches the last name
                      of an item unless it holds a folder part, and the whole
                      path when it starts with \ ("\Info.txt": the top level
                      only)
)";

constexpr char kExtractEnd[] = R"(
Exit status: 0 extracted; 1 some items failed (one
"failed<TAB>name<TAB>reason" line each on stderr); 2 PACKAGE cannot be
opened, DEST cannot be made, or the command line is wrong.
)";

constexpr char kVerify[] = R"(usage: zipsetup verify [--password PW] PACKAGE

Checks PACKAGE, a plain package (Setup.dat) or a self-contained setup, the
way the setup reads it: every item decrypts, unpacks and matches its
checksum; no item name is one that extraction refuses; Info.txt is at the
top level and its title can name a folder. Nothing is written.

On success verify prints on stdout the line "verified PACKAGE: ..." with the
size of the content and of the package and their ratio, then the lines that
build printed for it: the title, the version, the program the setup starts
on 32-bit and on 64-bit Windows, the items and the file.

Options:
)";

constexpr char kVerifyEnd[] = R"(
Exit status: 0 the setup installs it whole; 1 some items or the manifest
failed (one "failed<TAB>name<TAB>reason" line each on stderr); 2 PACKAGE
cannot be opened, or the command line is wrong.
)";

// From the writer's own limits, which CompressionProblem applies.
std::string LevelOption() {
  return "  --level N           zstd: 1 to " + std::to_string(kZstdMaxLevel) + ", default " +
         std::to_string(kZstdDefaultLevel) + "; deflate: 1 to " + std::to_string(kDeflateMaxLevel) +
         ", default " + std::to_string(kDeflateDefaultLevel) + "\n";
}

}  // namespace

std::string_view GeneralHelp() { return kGeneral; }

std::optional<std::string> CommandHelp(std::string_view command) {
  if (command == "build") return kBuild + LevelOption() + kPasswordOption + kManifest;
  if (command == "list") return std::string(kList) + kPasswordOption + kListEnd;
  if (command == "extract") return std::string(kExtract) + kPasswordOption + kExtractEnd;
  if (command == "verify") return std::string(kVerify) + kPasswordOption + kVerifyEnd;
  return std::nullopt;
}

}  // namespace zipsetup::tool
