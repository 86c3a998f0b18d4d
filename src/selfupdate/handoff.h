// The hand-off of a verified download to the helper process that swaps
// the executable once the updating process has exited: the request that
// names every file of one operation, its validation, the helper's command
// line and the scheduler that starts the helper.
#pragma once

#include <chrono>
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

// The word that sends a command line to the helper's work.
inline constexpr std::string_view kReplacementCommand = "__self-replace";

// How long the helper waits for a locked target when the caller names no
// time, and the most a request may name.
inline constexpr Duration kDefaultRetryDuration = std::chrono::seconds(15);
inline constexpr Duration kMaxRetryDuration = std::chrono::seconds(120);

// The file names of the operation with `token`, all in the target's
// directory.
std::string replacementHelperName(std::string_view token);
std::string replacementBackupName(std::string_view token);
std::string replacementResultFileName(std::string_view token);

// Whether `token` is 32 lower-case hexadecimal characters.
bool isOperationToken(std::string_view token);

// 16 bytes of the cryptographic random source in hexadecimal.
Result<std::string> randomOperationToken();

// Receives the staged file from the update client.
class Replacer {
 public:
  virtual ~Replacer() = default;
  // Uses TargetPath, StagedPath and RetryDuration of `req`; `out` and
  // `errOut` become the helper's streams.
  virtual Status Schedule(const Context& ctx, const ReplacementRequest& req, Writer& out,
                          Writer& errOut) const = 0;
};

// Copies the executable at TargetPath to a helper file, records the
// hand-off as "scheduled" and starts the helper without waiting for it.
// Up to the start nothing of it stays behind on failure; a helper that
// cannot start leaves the status "failed" for the next run to report.
Status scheduleReplacement(const Context& ctx, const ReplacementRequest& req, Writer& out,
                           Writer& errOut, const os::FileSystem& files = os::HostFileSystem());

class replacementScheduler final : public Replacer {
 public:
  Status Schedule(const Context& ctx, const ReplacementRequest& req, Writer& out,
                  Writer& errOut) const override;
};

}  // namespace vorlan::selfupdate
