// Environment changes that last for one test.
#pragma once

#include <optional>
#include <string>

namespace vorlan::test_support {

// Sets (or, with nullopt, unsets) a variable and puts the previous value
// back when the object goes.
class ScopedEnv {
 public:
  ScopedEnv(std::string name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> previous_;
};

}  // namespace vorlan::test_support
