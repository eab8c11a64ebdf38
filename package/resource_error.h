// What is wrong with a Windows program's layout or resources, or with an icon
// file, said in a sentence that names the part at fault.
#pragma once

#include "system/error.h"

namespace zipsetup {

class ResourceError : public Error {
 public:
  using Error::Error;
};

}  // namespace zipsetup
