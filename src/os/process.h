// Runs outside programs without a shell: each argument is one element of
// the argument vector.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"

namespace vorlan::os {

// Output and Run wait for the program's exit, which alone decides the
// outcome: output that streams which are not host files still carry, from
// what the program left running, is read for a short grace after the exit
// and then cut off.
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

using ProcessId = std::int64_t;

// Starts the program at `path` (not looked up on the search path) with
// `args` and returns its id at once. The child leads a session of its own,
// so a terminal's interrupt and hang-up do not reach it, and it outlives
// this process: nothing waits for it or ends it, an ending context
// included once it has started. Its input is the null device; `out` and
// `err` become its output streams when they are host files (OsFile) and
// the null device otherwise, as nobody would be left to copy to them.
Result<ProcessId> StartDetached(const Context& ctx, std::string_view path,
                                const std::vector<std::string>& args, Writer& out, Writer& err);

// Removes the file at `path`, the file of this running program among
// others, once this process has exited: at once where a running program's
// file may go, else about a second later through a process of its own. A
// directory is never removed. An error says that the removal could not be
// arranged; a later removal that fails goes unnoticed.
Status RemoveAfterExit(std::string_view path);

}  // namespace vorlan::os
