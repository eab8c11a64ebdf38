// String and DWORD values under one registry key.
#include <windows.h>

#include <string>

#include "system/error.h"
#include "system/file.h"
#include "system/win32/services_win32.h"
#include "system/win32/unique_handle.h"
#include "system/win32/utf.h"

namespace zipsetup::win32 {
namespace {

class Win32RegistryWriter : public RegistryWriter {
 public:
  void SetRoot(RegistryRoot root) override {
    root_ = root == RegistryRoot::kLocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  }

  bool OpenKey(const std::string& path, Create create) override {
    HKEY base = key_ ? key_.get() : root_;
    std::string relative = path;
    if (!relative.empty() && relative.front() == '\\') {
      base = root_;
      relative.erase(0, 1);
    }
    const std::wstring wpath = Widen(relative);
    UniqueKey opened;
    LSTATUS status;
    if (create == Create::kYes) {
      wchar_t no_class[] = L"";
      status = ::RegCreateKeyExW(base, wpath.c_str(), 0, no_class, REG_OPTION_NON_VOLATILE,
                                 KEY_ALL_ACCESS, nullptr, opened.put(), nullptr);
    } else {
      status = ::RegOpenKeyExW(base, wpath.c_str(), 0, KEY_ALL_ACCESS, opened.put());
    }
    if (status != ERROR_SUCCESS) return false;
    key_ = std::move(opened);  // closes the previous key
    return true;
  }

  void WriteString(const std::string& name, const std::string& value) override {
    const std::wstring wvalue = Widen(value);
    Write(name, REG_SZ, reinterpret_cast<const BYTE*>(wvalue.c_str()),
          static_cast<DWORD>((wvalue.size() + 1) * sizeof(wchar_t)));
  }

  void WriteDword(const std::string& name, uint32_t value) override {
    const DWORD data = value;
    Write(name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof(data));
  }

 private:
  void Write(const std::string& name, DWORD type, const BYTE* data, DWORD bytes) {
    const std::wstring wname = Widen(name);
    const LSTATUS status = key_ ? ::RegSetValueExW(key_.get(), wname.c_str(), 0, type, data, bytes)
                                : ERROR_INVALID_HANDLE;
    if (status != ERROR_SUCCESS) {
      throw Error("Cannot write the registry value \"" + name +
                  "\": " + SystemErrorText(static_cast<int>(status)));
    }
  }

  HKEY root_ = HKEY_CURRENT_USER;
  UniqueKey key_;
};

}  // namespace

std::unique_ptr<RegistryWriter> NewWin32RegistryWriter() {
  return std::make_unique<Win32RegistryWriter>();
}

}  // namespace zipsetup::win32
