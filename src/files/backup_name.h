// The names of backup files: the target's base name, ".mirap-backup-", a
// 14-digit local timestamp and an optional "-N" for later backups taken in
// the same second.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/clock.h"

namespace vorlan::files {

inline constexpr std::string_view kBackupMarker = ".mirap-backup-";

// "YYYYMMDDhhmmss" in the zone `time` carries.
std::string backupStamp(const ZonedTime& time);

// The parts of a name that ends in a backup marker, stamp and optional
// sequence (what the pattern \.mirap-backup-([0-9]{14})(?:-[0-9]+)?$ finds).
struct BackupNameMatch {
  std::string_view Stamp;     // the 14 digits
  std::string_view Sequence;  // the digits after "-", empty when absent
};
std::optional<BackupNameMatch> matchBackupName(std::string_view base_name);

// The stamp's date and time read as UTC, or nullopt when the digits are no
// valid calendar date and time of day.
std::optional<std::chrono::sys_seconds> parseBackupStamp(std::string_view stamp);

// The sequence number of a backup name, 0 when it has none.
std::int64_t backupSequence(std::string_view path);

}  // namespace vorlan::files
