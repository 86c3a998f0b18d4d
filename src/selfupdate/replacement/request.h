// The request that names every file of one replacement, its rules, and
// the helper's command line that carries it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "base/duration.h"
#include "base/error.h"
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

}  // namespace vorlan::selfupdate
