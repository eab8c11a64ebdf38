#include "package/archive_types.h"

namespace zipsetup {

const char* ItemFailureText(ItemFailure failure) {
  switch (failure) {
    case ItemFailure::kWrongPassword:
      return "wrong password";
    case ItemFailure::kUnsupportedMethod:
      return "unsupported compression method";
    case ItemFailure::kUnsupportedVersion:
      return "unsupported version needed to extract";
    case ItemFailure::kDataError:
      return "data error";
    case ItemFailure::kCrcMismatch:
      return "CRC mismatch";
    case ItemFailure::kUnsafePath:
      return "unsafe path";
    case ItemFailure::kCannotWrite:
      return "cannot write";
    case ItemFailure::kAborted:
      return "aborted";
  }
  return "failed";
}

}  // namespace zipsetup
