// A file that goes with the process when an interrupt (Ctrl-C), a request
// to terminate or a hang-up ends it: a download that would otherwise stay
// behind half-written.
#pragma once

#include <string_view>

namespace vorlan::os {

// While it lives, such an ending first removes the file at `path`, then
// does what it would have done. One at a time; the path must not be
// longer than the system allows a path to be.
class RemovalOnInterrupt {
 public:
  explicit RemovalOnInterrupt(std::string_view path);
  ~RemovalOnInterrupt();
  RemovalOnInterrupt(const RemovalOnInterrupt&) = delete;
  RemovalOnInterrupt& operator=(const RemovalOnInterrupt&) = delete;
};

}  // namespace vorlan::os
