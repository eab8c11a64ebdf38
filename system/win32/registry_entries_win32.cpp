// Reading the string values of a registry key (an earlier install's entry, the
// uninstaller's own). No registry-view flag, as in the writer: a 32-bit
// program finds the entry where the 32-bit setup wrote it.
#include <windows.h>

#include <string>
#include <vector>

#include "system/win32/registry_key_win32.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {
std::optional<std::map<std::string, std::string>> Win32SystemServices::ReadRegistryStrings(
    RegistryRoot root, const std::string& path) {
  UniqueKey key;
  if (::RegOpenKeyExW(RootKey(root), RelativeKey(path).c_str(), 0, KEY_QUERY_VALUE, key.put()) !=
      ERROR_SUCCESS) {
    return std::nullopt;
  }
  DWORD longest_name = 0, longest_data = 0;
  if (::RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         &longest_name, &longest_data, nullptr, nullptr) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::map<std::string, std::string> values;
  std::vector<wchar_t> name(longest_name + 1);
  std::vector<BYTE> data(longest_data + sizeof(wchar_t));
  for (DWORD index = 0;; ++index) {
    DWORD name_length = static_cast<DWORD>(name.size());
    DWORD data_size = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LSTATUS status = ::RegEnumValueW(key.get(), index, name.data(), &name_length, nullptr,
                                           &type, data.data(), &data_size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    // A value that grew meanwhile is skipped, not read cut short.
    if (status != ERROR_SUCCESS || type != REG_SZ) continue;
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data_size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    values[Narrow(std::wstring_view(name.data(), name_length))] = Narrow(text);
  }
  return values;
}

std::optional<std::vector<std::string>> Win32SystemServices::RegistrySubkeys(
    RegistryRoot root, const std::string& path) {
  // No registry-view flag, as in the writer and the read.
  UniqueKey key;
  if (::RegOpenKeyExW(RootKey(root), RelativeKey(path).c_str(), 0, KEY_ENUMERATE_SUB_KEYS,
                      key.put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  // A key's name has at most 255 characters.
  wchar_t name[256];
  for (DWORD index = 0;; ++index) {
    DWORD length = 256;
    const LSTATUS status =
        ::RegEnumKeyExW(key.get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_NO_MORE_ITEMS) break;
    if (status != ERROR_SUCCESS) continue;
    names.push_back(Narrow(std::wstring_view(name, length)));
  }
  return names;
}

}  // namespace zipsetup::win32
