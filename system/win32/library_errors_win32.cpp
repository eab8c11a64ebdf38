// The C++ library's own error reports (a string index out of range, a vector
// grown past its limit, ...), defined here for the shipped programs.
//
// The library keeps all of them in one object file whose logic_error family
// carries the older reference-counted string; linking it brings that whole
// string implementation and its exception classes into Setup.exe and
// uninstall.exe, a fifth of their size. Ours throw a small type that every
// `catch (const std::exception&)` of ours handles as before; the allocation
// and cast failures keep their standard types. Every function of that object
// is defined here, so the linker never needs it: a missing one would show as a
// duplicate definition at link time.
#include <bits/functexcept.h>

#include <exception>
#include <new>
#include <typeinfo>

namespace {

class LibraryError : public std::exception {
 public:
  explicit LibraryError(const char* what) : what_(what != nullptr ? what : "C++ library error") {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;  // the library passes string literals
};

// One place that throws, the rest jump to it.
[[noreturn]] __attribute__((noinline)) void Throw(const char* what) { throw LibraryError(what); }

}  // namespace

namespace std {

void __throw_bad_exception() { throw std::bad_exception(); }
void __throw_bad_alloc() { throw std::bad_alloc(); }
void __throw_bad_array_new_length() { throw std::bad_array_new_length(); }
void __throw_bad_cast() { throw std::bad_cast(); }
void __throw_bad_typeid() { throw std::bad_typeid(); }
void __throw_logic_error(const char* what) { Throw(what); }
void __throw_domain_error(const char* what) { Throw(what); }
void __throw_invalid_argument(const char* what) { Throw(what); }
void __throw_length_error(const char* what) { Throw(what); }
void __throw_out_of_range(const char* what) { Throw(what); }
// The format's arguments are left out: formatting would bring printf back.
void __throw_out_of_range_fmt(const char* format, ...) { Throw(format); }
void __throw_runtime_error(const char* what) { Throw(what); }
void __throw_range_error(const char* what) { Throw(what); }
void __throw_overflow_error(const char* what) { Throw(what); }
void __throw_underflow_error(const char* what) { Throw(what); }

}  // namespace std
