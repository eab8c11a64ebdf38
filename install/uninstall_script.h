// What an installation leaves behind so it can be removed later: the lines of
// "uninstall.bat" and the values of the entry in the list of installed
// programs. Pure functions; the window gathers the inputs and writes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "install/publisher.h"
#include "system/services.h"

namespace zipsetup {

// One item of the package as listed by the reader.
struct PackageItem {
  std::string stored_name;  // "/" as separator; folders normally end in "/"
  bool is_folder = false;
};

// "\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\" + guid.
std::string UninstallKey(std::string_view guid);

// "HKEY_LOCAL_MACHINE" or "HKEY_CURRENT_USER".
const char* RegistryRootName(RegistryRoot root);

// The script's lines, without line ends: "del" for every file item and then
// "rd" for every folder item, each from the last item to the first; "del" of
// the shortcut when there is one; "reg delete" of the key; "del" of the
// script itself; "rd" of the destination. Items the name rule refuses are
// never installed and get no line; nor does a shortcut path holding a quote
// or a control character. Paths stand in double quotes with every "%" doubled, so cmd.exe
// reads them unchanged.
std::vector<std::string> UninstallScriptLines(std::string_view destination,
                                              const std::vector<PackageItem>& items,
                                              std::string_view shortcut_path, RegistryRoot root,
                                              std::string_view uninstall_key);

// The lines as the file holds them: each, the last included, ends in CR LF.
std::string UninstallScriptText(const std::vector<std::string>& lines);

// "yymmdd".
std::string InstallDateText(const LocalDate& date);

struct RegistryValue {
  std::string name;
  std::string value;
  friend bool operator==(const RegistryValue&, const RegistryValue&) = default;
};

struct RegistryDword {
  std::string name;
  uint32_t value = 0;
  friend bool operator==(const RegistryDword&, const RegistryDword&) = default;
};

struct UninstallEntry {
  std::string display_name;     // the title as the window shows it
  std::string executable_path;  // the destination joined with the executable
  std::string version_text;     // the version as the window shows it ("v1.2 ")
  LocalDate install_date;
  std::string destination;
  int64_t installed_bytes = 0;  // the sizes of the installed files
  Publisher publisher = KitPublisher();
};

// The string values of the entry, in the order they are written: the ten
// the entry always had, then QuietUninstallString. Each is written, empty
// where the publisher has no such part, so that an entry rewritten in place
// keeps nothing of an earlier publisher; URLInfoAbout holds only a web
// address (the system opens it).
std::vector<RegistryValue> UninstallRegistryValues(const UninstallEntry& entry);

// The DWORD values of the entry: EstimatedSize (KB, rounded up), NoModify
// and NoRepair (the uninstaller is its only action).
std::vector<RegistryDword> UninstallRegistryDwords(const UninstallEntry& entry);

}  // namespace zipsetup
