// The hand-off of a verified download to the helper process that swaps
// the executable once the updating process has exited: the request that
// names every file of one operation, its validation, the helper's command
// line and the status file through which the helper reports back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/duration.h"
#include "base/error.h"
#include "base/io.h"
#include "os/file_system.h"

namespace vorlan::selfupdate {

struct ReplacementRequest {
  std::string TargetPath;      // the executable to be replaced
  std::string StagedPath;      // the verified new executable, beside the target
  std::string HelperPath;      // the copy of the current executable that swaps
  std::string BackupPath;      // where the current executable goes during the swap
  std::string ResultPath;      // the status file of this operation
  std::string OperationToken;  // 32 lower-case hexadecimal characters
  Duration RetryDuration{0};   // how long the target may stay locked

  bool operator==(const ReplacementRequest&) const = default;

  // A copy with absolute, cleaned paths, once every rule holds.
  Result<ReplacementRequest> normalized(const os::FileSystem& files) const;
  // The helper's arguments after the program name.
  std::vector<std::string> commandArgs() const;
};

// Receives the staged file from the update client.
class Replacer {
 public:
  virtual ~Replacer() = default;
  // Uses TargetPath, StagedPath and RetryDuration of `req`; `out` and
  // `errOut` become the helper's streams.
  virtual Status Schedule(const Context& ctx, const ReplacementRequest& req, Writer& out,
                          Writer& errOut) const = 0;
};

// Copies the running executable to a helper file, records the hand-off and
// starts the helper without waiting for it.
class replacementScheduler final : public Replacer {
 public:
  Status Schedule(const Context& ctx, const ReplacementRequest& req, Writer& out,
                  Writer& errOut) const override;
};

}  // namespace vorlan::selfupdate
