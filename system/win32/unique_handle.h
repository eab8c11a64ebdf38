// One owner type per kind of Windows handle, with the invalid value part of
// the type, so no code path closes a handle by hand.
#pragma once

#include <windows.h>
// windows.h first: the other system headers build on it.
#include <objbase.h>

#include <utility>

namespace zipsetup::win32 {

// Traits give the handle type, its invalid value and how to close it.
template <typename Traits>
class UniqueAny {
 public:
  using T = typename Traits::Type;

  UniqueAny() = default;
  explicit UniqueAny(T value) : value_(value) {}
  UniqueAny(const UniqueAny&) = delete;
  UniqueAny& operator=(const UniqueAny&) = delete;
  UniqueAny(UniqueAny&& other) noexcept : value_(other.release()) {}
  UniqueAny& operator=(UniqueAny&& other) noexcept {
    reset(other.release());
    return *this;
  }
  ~UniqueAny() { reset(); }

  T get() const { return value_; }
  explicit operator bool() const { return value_ != Traits::Invalid(); }
  T release() { return std::exchange(value_, Traits::Invalid()); }
  void reset(T value = Traits::Invalid()) {
    if (value_ != Traits::Invalid()) Traits::Close(value_);
    value_ = value;
  }
  // For out-parameters: releases what is held and gives the slot.
  T* put() {
    reset();
    return &value_;
  }

 private:
  T value_ = Traits::Invalid();
};

template <typename H, void (*kClose)(H)>
struct NullInvalid {
  using Type = H;
  static Type Invalid() { return nullptr; }
  static void Close(Type h) { kClose(h); }
};

inline void CloseHandleNow(HANDLE h) { ::CloseHandle(h); }
inline void CloseKeyNow(HKEY k) { ::RegCloseKey(k); }
inline void FreeLibraryNow(HMODULE m) { ::FreeLibrary(m); }
inline void DeleteObjectNow(HGDIOBJ o) { ::DeleteObject(o); }
inline void FreeSidNow(PSID s) { ::FreeSid(s); }
inline void DestroyIconNow(HICON i) { ::DestroyIcon(i); }
inline void DeleteDcNow(HDC dc) { ::DeleteDC(dc); }
inline void LocalFreeNow(void* p) { ::LocalFree(p); }
inline void CoTaskMemFreeNow(void* p) { ::CoTaskMemFree(p); }
inline void DestroyWindowNow(HWND w) { ::DestroyWindow(w); }

struct FileHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::CloseHandle(h); }
};

struct FindHandleTraits {
  using Type = HANDLE;
  static Type Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Type h) { ::FindClose(h); }
};

// A file handle is invalid as INVALID_HANDLE_VALUE, every other handle as null.
using UniqueFileHandle = UniqueAny<FileHandleTraits>;
using UniqueFind = UniqueAny<FindHandleTraits>;
using UniqueHandle = UniqueAny<NullInvalid<HANDLE, CloseHandleNow>>;
using UniqueKey = UniqueAny<NullInvalid<HKEY, CloseKeyNow>>;
using UniqueModule = UniqueAny<NullInvalid<HMODULE, FreeLibraryNow>>;
using UniqueGdiObject = UniqueAny<NullInvalid<HGDIOBJ, DeleteObjectNow>>;
using UniqueSid = UniqueAny<NullInvalid<PSID, FreeSidNow>>;
using UniqueIcon = UniqueAny<NullInvalid<HICON, DestroyIconNow>>;
using UniqueDc = UniqueAny<NullInvalid<HDC, DeleteDcNow>>;
using UniqueLocal = UniqueAny<NullInvalid<void*, LocalFreeNow>>;          // LocalAlloc'd
using UniqueCoTaskMem = UniqueAny<NullInvalid<void*, CoTaskMemFreeNow>>;  // PIDLs and the like
using UniqueWindow = UniqueAny<NullInvalid<HWND, DestroyWindowNow>>;

// A window's DC from GetDC, released with ReleaseDC on the same window.
class WindowDc {
 public:
  explicit WindowDc(HWND window) : window_(window), dc_(::GetDC(window)) {}
  WindowDc(const WindowDc&) = delete;
  WindowDc& operator=(const WindowDc&) = delete;
  ~WindowDc() {
    if (dc_) ::ReleaseDC(window_, dc_);
  }
  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND window_;
  HDC dc_;
};

// BeginPaint in the constructor, EndPaint in the destructor.
class PaintScope {
 public:
  explicit PaintScope(HWND window) : window_(window) { ::BeginPaint(window_, &paint_); }
  PaintScope(const PaintScope&) = delete;
  PaintScope& operator=(const PaintScope&) = delete;
  ~PaintScope() { ::EndPaint(window_, &paint_); }
  HDC dc() const { return paint_.hdc; }
  const RECT& area() const { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_{};
};

// Selects a GDI object into a DC and puts the previous one back on destruction,
// so an owned object is never deleted while still selected.
class SelectionScope {
 public:
  SelectionScope(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
  SelectionScope(const SelectionScope&) = delete;
  SelectionScope& operator=(const SelectionScope&) = delete;
  ~SelectionScope() {
    if (previous_ && previous_ != HGDI_ERROR) ::SelectObject(dc_, previous_);
  }

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace zipsetup::win32
