/*
 * Builds, recognises and reads the timestamped names of backups. Matching works from the end of
 * the name, so whatever precedes the marker does not matter here; tying a name to its target is
 * the caller's part. A matched stamp can still be an impossible date, which only parseBackupStamp
 * finds out.
 */
#include "files/backup_name.h"

#include <fmt/format.h>

#include "base/paths.h"
#include "base/text.h"

namespace vorlan::files {
namespace {

constexpr std::size_t kStampDigits = 14;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Length of the run of digits that ends `text`.
std::size_t trailingDigits(std::string_view text) {
  std::size_t count = 0;
  while (count < text.size() && isDigit(text[text.size() - 1 - count])) ++count;
  return count;
}

// `text` ends in the marker followed by exactly 14 digits.
std::optional<std::string_view> stampAtEnd(std::string_view text) {
  // The whole run of digits is counted, so 15 digits are refused although the last 14 would look
  // like a stamp.
  if (trailingDigits(text) != kStampDigits) return std::nullopt;
  const std::string_view head = text.substr(0, text.size() - kStampDigits);
  if (!head.ends_with(kBackupMarker)) return std::nullopt;
  return text.substr(head.size());
}

// Expects digits only and does not check; with the at most four digits passed here the int cannot
// overflow.
int decimalValue(std::string_view text) {
  int value = 0;
  for (char c : text) value = value * 10 + (c - '0');
  return value;
}

}  // namespace

std::string backupStamp(const ZonedTime& time) {
  using namespace std::chrono;
  // The zone's offset is already applied: 01:30:05 UTC at +08:00 is stamped 093005.
  const sys_seconds local = time.Local();
  const sys_days day = floor<days>(local);
  const year_month_day date(day);
  const hh_mm_ss clock(local - day);
  return fmt::format("{:04d}{:02d}{:02d}{:02d}{:02d}{:02d}", static_cast<int>(date.year()),
                     static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     clock.hours().count(), clock.minutes().count(), clock.seconds().count());
}

std::optional<BackupNameMatch> matchBackupName(std::string_view base_name) {
  if (std::optional<std::string_view> stamp = stampAtEnd(base_name)) {
    return BackupNameMatch{*stamp, {}};
  }
  // No plain stamp at the end, so try a sequence. For \"f.mirap-backup-20260314093005-12\" two
  // digits are taken off, then the dash, and the stamp must end what is left.
  const std::size_t sequence_digits = trailingDigits(base_name);
  if (sequence_digits == 0 || sequence_digits == base_name.size()) return std::nullopt;
  const std::string_view head = base_name.substr(0, base_name.size() - sequence_digits);
  if (!head.ends_with('-')) return std::nullopt;
  std::optional<std::string_view> stamp = stampAtEnd(head.substr(0, head.size() - 1));
  if (!stamp) return std::nullopt;
  return BackupNameMatch{*stamp, base_name.substr(head.size())};
}

std::optional<std::chrono::sys_seconds> parseBackupStamp(std::string_view stamp) {
  using namespace std::chrono;
  if (stamp.size() != kStampDigits) return std::nullopt;
  const year_month_day date{year(decimalValue(stamp.substr(0, 4))),
                            month(static_cast<unsigned>(decimalValue(stamp.substr(4, 2)))),
                            day(static_cast<unsigned>(decimalValue(stamp.substr(6, 2))))};
  const int hour = decimalValue(stamp.substr(8, 2));
  const int minute = decimalValue(stamp.substr(10, 2));
  const int second = decimalValue(stamp.substr(12, 2));
  // date.ok() refuses a month 13 or a 30 February; the fields of the clock need their own limits.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
}

std::int64_t backupSequence(std::string_view path) {
  // The match holds views into this string, so it has to stay alive until the sequence is parsed.
  const std::string name = paths::Base(path);
  const std::optional<BackupNameMatch> match = matchBackupName(name);
  long long sequence = 0;
  // A number too large for 64 bits counts as 0 too.
  if (!match || !text::ParseInt64(match->Sequence, sequence)) return 0;
  return sequence;
}

}  // namespace vorlan::files
