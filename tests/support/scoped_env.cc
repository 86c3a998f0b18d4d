/*
 * Remembers a variable's value, changes it, and has the destructor apply the remembered value the
 * same way.
 */
#include "tests/support/scoped_env.h"

#include <stdlib.h>

namespace vorlan::test_support {
namespace {

void Apply(const std::string& name, const std::optional<std::string>& value) {
  if (value) {
    ::setenv(name.c_str(), value->c_str(), 1);
  } else {
    ::unsetenv(name.c_str());
  }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
  // Copied before Apply, since setenv may invalidate getenv's pointer. A variable that was unset
  // leaves nullopt and is unset again.
  if (const char* old = ::getenv(name_.c_str()); old != nullptr) previous_ = old;
  Apply(name_, value);
}

ScopedEnv::~ScopedEnv() { Apply(name_, previous_); }

}  // namespace vorlan::test_support
