#include "tests/e2e/driver/accessible.h"

// windows.h (from the header) first: the other system headers build on it.
#include <oleacc.h>

#include <cstdio>

#include "system/win32/com_ptr.h"
#include "tests/e2e/driver/output.h"

namespace driver {

namespace {

// A VARIANT cleared on destruction, whatever it came to hold.
struct OwnedVariant {
  OwnedVariant() { VariantInit(&value); }
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  ~OwnedVariant() { VariantClear(&value); }
  VARIANT value;
};

// A BSTR freed on destruction.
struct OwnedString {
  OwnedString() = default;
  OwnedString(const OwnedString&) = delete;
  OwnedString& operator=(const OwnedString&) = delete;
  ~OwnedString() { SysFreeString(value); }
  BSTR value = nullptr;
};

}  // namespace

std::pair<std::wstring, long> AccessibleNameAndRole(HWND window) {
  // The driver's one thread stays in this apartment until it ends.
  static const zipsetup::win32::ComInit com;
  if (!com.ok()) Fail("CoInitializeEx failed");
  zipsetup::win32::ComPtr<IAccessible> object;
  const HRESULT hr = AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT),
                                                __uuidof(IAccessible), object.put_void());
  if (FAILED(hr) || !object) {
    char code[16];
    std::snprintf(code, sizeof code, "%08lX", static_cast<unsigned long>(hr));
    Fail(std::string("no accessible object (error ") + code + ")");
  }
  OwnedVariant self;
  self.value.vt = VT_I4;
  self.value.lVal = CHILDID_SELF;
  OwnedString name;
  std::wstring text;
  if (object->get_accName(self.value, &name.value) == S_OK && name.value) text = name.value;
  OwnedVariant role;
  const bool has_role = object->get_accRole(self.value, &role.value) == S_OK;
  return {text, has_role && role.value.vt == VT_I4 ? role.value.lVal : -1};
}

}  // namespace driver
