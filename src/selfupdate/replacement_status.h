// The status file of one replacement: how the updating process and the
// helper tell the next run what became of it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.h"
#include "os/file_system.h"

namespace vorlan::selfupdate {

inline constexpr std::string_view kStatusScheduled = "scheduled";
inline constexpr std::string_view kStatusRunning = "running";
inline constexpr std::string_view kStatusSuccess = "success";
inline constexpr std::string_view kStatusFailed = "failed";

struct replacementStatus {
  std::string status;
  std::string error;  // left out of the file when empty
  std::string operationToken;

  bool operator==(const replacementStatus&) const = default;
};

// The most a status file may hold; the helper's longest message, with
// two paths in it, takes a fraction of it.
inline constexpr std::size_t kMaxStatusBytes = 64 * 1024;

// One compact JSON object and a line feed.
std::string encodeReplacementStatus(const replacementStatus& status);
// The members of a status file; others are ignored. A text longer than
// kMaxStatusBytes is refused.
Result<replacementStatus> decodeReplacementStatus(std::string_view text);
// The status file at `path`, of which no more is read than can decode.
Result<replacementStatus> readReplacementStatus(const os::FileSystem& files, std::string_view path);

// Replaces `path` in one step, so that a reader finds the previous file or
// the whole new one; no temporary file stays behind.
Status writeReplacementStatus(const os::FileSystem& files, std::string_view path,
                              const replacementStatus& status);

}  // namespace vorlan::selfupdate
