// The accessibility object of a stand-in window. The system's own object for
// the window's client area answers where and how the window lies (location,
// parent, navigation, hit test, focus); this one adds what the window is:
// its role, its name, its state, and its default action. It reads them from
// the window at each call, so it stays true after any change, and it answers
// that it is gone once the window is.
//
// oleacc is not one of the system's known DLLs, so it is never imported: it
// is loaded from the system folder at the first question of a screen reader.
// Without it the stand-ins answer as plain windows do.
#include <windows.h>
// windows.h first: the other system headers build on it.
#include <oleacc.h>

#include <string>

#include "system/win32/com_ptr.h"
#include "system/win32/services_win32.h"
#include "system/win32/system_library_win32.h"
#include "ui/controls.h"
#include "ui/win32/stand_in.h"

namespace zipsetup::ui::win32 {
namespace {

using zipsetup::win32::ComPtr;
using zipsetup::win32::LookUpFunction;

// The two functions of the system's oleacc that make the objects; null where
// it cannot be loaded.
struct Oleacc {
  using CreateStdAccessibleObjectFn = HRESULT(WINAPI*)(HWND, LONG, REFIID, void**);
  using LresultFromObjectFn = LRESULT(WINAPI*)(REFIID, WPARAM, LPUNKNOWN);

  // Never freed: the objects it makes may be held by a screen reader until
  // the process ends.
  HMODULE module = zipsetup::win32::LoadSystemLibrary(L"oleacc.dll").release();
  CreateStdAccessibleObjectFn create_standard_object =
      LookUpFunction<CreateStdAccessibleObjectFn>(module, "CreateStdAccessibleObject");
  LresultFromObjectFn lresult_from_object =
      LookUpFunction<LresultFromObjectFn>(module, "LresultFromObject");
};

const Oleacc& SystemOleacc() {
  static const Oleacc oleacc;
  return oleacc;
}

bool IsSelf(const VARIANT& child) { return child.vt == VT_I4 && child.lVal == CHILDID_SELF; }

Role RoleOf(HWND window) {
  return static_cast<Role>(::GetWindowLongPtrW(window, kStandInRoleSlot));
}

LONG_PTR FlagsOf(HWND window) { return ::GetWindowLongPtrW(window, kStandInFlagsSlot); }

long SystemRole(Role role) {
  switch (role) {
    case Role::kButton:
      return ROLE_SYSTEM_PUSHBUTTON;
    case Role::kLink:
      return ROLE_SYSTEM_LINK;
    case Role::kGraphic:
      return ROLE_SYSTEM_GRAPHIC;
    case Role::kText:
    case Role::kNone:
      break;
  }
  return ROLE_SYSTEM_STATICTEXT;
}

// A BSTR with `text`; S_FALSE and null for no text.
HRESULT Text(const std::wstring& text, BSTR* out) {
  *out = nullptr;
  if (text.empty()) return S_FALSE;
  *out = ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  return *out ? S_OK : E_OUTOFMEMORY;
}

class StandInAccessible final : public IAccessible {
 public:
  StandInAccessible(HWND window, ComPtr<IAccessible> standard)
      : window_(window), standard_(std::move(standard)) {}

  // IUnknown.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == __uuidof(IAccessible)) {
      *out = static_cast<IAccessible*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ::InterlockedIncrement(&references_); }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = ::InterlockedDecrement(&references_);
    if (left == 0) delete this;
    return left;
  }

  // IDispatch: screen readers call the interface directly, not by name.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                   UINT*) override {
    return E_NOTIMPL;
  }

  // What the control is.
  HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override {
    if (!name) return E_POINTER;
    if (HRESULT gone = Check(child); gone != S_OK) return gone;
    const int length = ::GetWindowTextLengthW(window_);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(window_, text.data(), length + 1)));
    return Text(text, name);
  }
  HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override {
    if (!role) return E_POINTER;
    if (HRESULT gone = Check(child); gone != S_OK) return gone;
    role->vt = VT_I4;
    role->lVal = SystemRole(RoleOf(window_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override {
    if (!state) return E_POINTER;
    if (HRESULT gone = Check(child); gone != S_OK) return gone;
    const LONG_PTR flags = FlagsOf(window_);
    long bits = 0;
    if (!::IsWindowVisible(window_)) bits |= STATE_SYSTEM_INVISIBLE;
    if (flags & kStandInTakesFocus) bits |= STATE_SYSTEM_FOCUSABLE;
    if (::GetFocus() == window_) bits |= STATE_SYSTEM_FOCUSED;
    const Role role = RoleOf(window_);
    if (role == Role::kText || role == Role::kGraphic) bits |= STATE_SYSTEM_READONLY;
    if (role == Role::kLink) bits |= STATE_SYSTEM_LINKED;
    if ((role == Role::kButton || role == Role::kLink) &&
        (!::IsWindowEnabled(window_) || !(flags & kStandInActionable))) {
      bits |= STATE_SYSTEM_UNAVAILABLE;
    }
    state->vt = VT_I4;
    state->lVal = bits;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override {
    if (!action) return E_POINTER;
    if (HRESULT gone = Check(child); gone != S_OK) return gone;
    const Role role = RoleOf(window_);
    return Text(role == Role::kButton ? L"Press" : role == Role::kLink ? L"Jump" : L"", action);
  }
  HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override {
    if (HRESULT gone = Check(child); gone != S_OK) return gone;
    const Role role = RoleOf(window_);
    if (role != Role::kButton && role != Role::kLink) return DISP_E_MEMBERNOTFOUND;
    return ::PostMessageW(window_, kStandInActivate, 0, 0) ? S_OK : E_FAIL;
  }

  // Nothing more to tell.
  HRESULT STDMETHODCALLTYPE get_accChildCount(LONG* count) override {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE get_accChild(VARIANT, IDispatch** child) override {
    if (!child) return E_POINTER;
    *child = nullptr;
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override {
    if (!value) return E_POINTER;
    *value = nullptr;
    if (HRESULT gone = Check(child); gone != S_OK) return gone;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* text) override {
    return Nothing(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* text) override {
    return Nothing(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* text) override {
    return Nothing(child, text);
  }
  HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT, LONG* topic) override {
    if (file) *file = nullptr;
    if (topic) *topic = -1;
    return DISP_E_MEMBERNOTFOUND;
  }
  HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* selection) override {
    if (!selection) return E_POINTER;
    selection->vt = VT_EMPTY;
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE put_accName(VARIANT, BSTR) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE put_accValue(VARIANT, BSTR) override { return E_NOTIMPL; }

  // Where it is and what lies around it: the system's object for the window.
  HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override {
    if (!Alive()) return RPC_E_DISCONNECTED;
    return standard_->get_accParent(parent);
  }
  HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* focus) override {
    if (!Alive()) return RPC_E_DISCONNECTED;
    return standard_->get_accFocus(focus);
  }
  HRESULT STDMETHODCALLTYPE accSelect(LONG flags, VARIANT child) override {
    if (!Alive()) return RPC_E_DISCONNECTED;
    return standard_->accSelect(flags, child);
  }
  HRESULT STDMETHODCALLTYPE accLocation(LONG* left, LONG* top, LONG* width, LONG* height,
                                        VARIANT child) override {
    if (!Alive()) return RPC_E_DISCONNECTED;
    return standard_->accLocation(left, top, width, height, child);
  }
  HRESULT STDMETHODCALLTYPE accNavigate(LONG direction, VARIANT start, VARIANT* end) override {
    if (!Alive()) return RPC_E_DISCONNECTED;
    return standard_->accNavigate(direction, start, end);
  }
  HRESULT STDMETHODCALLTYPE accHitTest(LONG x, LONG y, VARIANT* child) override {
    if (!Alive()) return RPC_E_DISCONNECTED;
    return standard_->accHitTest(x, y, child);
  }

 private:
  bool Alive() const { return ::IsWindow(window_) != FALSE; }
  // S_OK for the object itself while its window lives.
  HRESULT Check(const VARIANT& child) const {
    if (!Alive()) return RPC_E_DISCONNECTED;
    return IsSelf(child) ? S_OK : E_INVALIDARG;
  }
  HRESULT Nothing(const VARIANT& child, BSTR* text) const {
    if (!text) return E_POINTER;
    *text = nullptr;
    const HRESULT gone = Check(child);
    return gone != S_OK ? gone : S_FALSE;
  }

  LONG references_ = 1;
  HWND window_;
  ComPtr<IAccessible> standard_;
};

}  // namespace

LRESULT AnswerStandInGetObject(HWND stand_in, WPARAM wparam, LPARAM lparam) {
  if (static_cast<LONG>(lparam) != OBJID_CLIENT) return 0;
  const Oleacc& oleacc = SystemOleacc();
  if (!oleacc.create_standard_object || !oleacc.lresult_from_object) return 0;
  ComPtr<IAccessible> standard;
  if (FAILED(oleacc.create_standard_object(stand_in, OBJID_CLIENT, __uuidof(IAccessible),
                                           standard.put_void()))) {
    return 0;
  }
  // Made with one reference, which this function hands back once the system
  // has taken its own.
  auto* object = new StandInAccessible(stand_in, std::move(standard));
  const LRESULT result = oleacc.lresult_from_object(__uuidof(IAccessible), wparam, object);
  object->Release();
  return result;
}

}  // namespace zipsetup::ui::win32
