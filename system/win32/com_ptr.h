// The owner of one COM interface pointer (Release on destruction), and of one
// COM initialisation of the calling thread.
#pragma once

#include <objbase.h>
#include <unknwn.h>

#include <utility>

namespace zipsetup::win32 {

template <typename I>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  ComPtr(ComPtr&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
  ComPtr& operator=(ComPtr&& other) noexcept {
    if (this != &other) {
      reset();
      p_ = std::exchange(other.p_, nullptr);
    }
    return *this;
  }
  ~ComPtr() { reset(); }

  I* get() const { return p_; }
  I* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void reset() {
    if (p_) std::exchange(p_, nullptr)->Release();
  }
  // For out-parameters of creating calls: releases what is held first.
  I** put() {
    reset();
    return &p_;
  }
  void** put_void() { return reinterpret_cast<void**>(put()); }

  // Another interface of the same object; empty when the object lacks it.
  template <typename J>
  ComPtr<J> As() const {
    ComPtr<J> other;
    if (p_) p_->QueryInterface(__uuidof(J), other.put_void());
    return other;
  }

 private:
  I* p_ = nullptr;
};

// CoInitializeEx for the calling thread, balanced by CoUninitialize when it
// succeeded (S_FALSE, already initialised, counts as success and is balanced too).
class ComInit {
 public:
  explicit ComInit(DWORD model = COINIT_APARTMENTTHREADED)
      : hr_(::CoInitializeEx(nullptr, model)) {}
  ComInit(const ComInit&) = delete;
  ComInit& operator=(const ComInit&) = delete;
  ~ComInit() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
  bool ok() const { return SUCCEEDED(hr_); }

 private:
  HRESULT hr_;
};

}  // namespace zipsetup::win32
