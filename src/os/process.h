// Runs outside programs by name, without a shell: each argument is one
// element of the argument vector.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"

namespace vorlan::os {

class CommandExecutor {
 public:
  virtual ~CommandExecutor() = default;
  // The full path of `name` on the search path; a missing program is an
  // error with code kExecutableNotFound.
  virtual Result<std::string> LookPath(std::string_view name) const = 0;
  // Standard output and standard error together, in the order written; no
  // standard input. Fails when the program cannot start or exits non-zero.
  virtual Result<std::string> Output(const Context& ctx, std::string_view name,
                                     const std::vector<std::string>& args) const = 0;
  // Runs with the given streams attached and waits.
  virtual Status Run(const Context& ctx, std::string_view name,
                     const std::vector<std::string>& args, Reader& in, Writer& out,
                     Writer& err) const = 0;
};

// The host's process runner.
std::shared_ptr<const CommandExecutor> NewOsExecutor();

}  // namespace vorlan::os
