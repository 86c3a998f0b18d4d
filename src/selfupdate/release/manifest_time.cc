/*
 * Converts an RFC 3339 text to nanoseconds since 1970 by consuming it from the left. TimeReader
 * holds the unread rest; a step that matches removes its characters, one that fails leaves them so
 * that the error can quote the text from there. The steps must therefore run in the order of the
 * layout. parseRFC3339 checks the range of a field as soon as it is read, then joins date, time
 * and offset into one count of seconds.
 */
#include "selfupdate/release/manifest_time.h"

#include <cstddef>
#include <cstdint>
#include <limits>

#include "base/format.h"

namespace vorlan::selfupdate {
namespace {

// The layout of RFC 3339 written as a reference date, which the errors
// quote: each element names the part of the value it stands for.
constexpr std::string_view kLayout = "2006-01-02T15:04:05Z07:00";
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the value element by element; an error names the element that
// failed and the text from there on.
class TimeReader {
 public:
  explicit TimeReader(std::string_view value) : value_(value), rest_(value) {}

  // Exactly `digits` decimal digits, the layout's `element`.
  Result<int> Number(std::size_t digits, std::string_view element) {
    // The length is tested before indexing, and rest_ shrinks only once all digits are good. So
    // "3-01T..." read as a two-digit month is quoted whole, not from the "-" that spoiled it.
    if (rest_.size() < digits) return CannotParse(element);
    int number = 0;
    for (std::size_t i = 0; i < digits; ++i) {
      if (!isDigit(rest_[i])) return CannotParse(element);
      number = number * 10 + (rest_[i] - '0');
    }
    rest_.remove_prefix(digits);
    return number;
  }

  Status Literal(char c) {
    if (rest_.empty() || rest_.front() != c) return CannotParse(std::string_view(&c, 1));
    rest_.remove_prefix(1);
    return Ok();
  }

  // A "." and at least one digit, else nothing; digits past the ninth are
  // below a nanosecond and dropped.
  std::int64_t Fraction() {
    // A "." with no digit after it stays unread, so Offset fails on it and the error quotes from
    // the dot.
    if (rest_.size() < 2 || rest_[0] != '.' || !isDigit(rest_[1])) return 0;
    rest_.remove_prefix(1);
    std::int64_t nanos = 0;
    std::int64_t scale = kNanosPerSecond;
    while (!rest_.empty() && isDigit(rest_.front())) {
      // For ".25" this adds 2 times 100,000,000 and 5 times 10,000,000, which is 250,000,000 ns.
      // After nine digits scale is 1 and further ones are only skipped.
      if (scale > 1) {
        scale /= 10;
        nanos += (rest_.front() - '0') * scale;
      }
      rest_.remove_prefix(1);
    }
    return nanos;
  }

  // "Z" or "+hh:mm" / "-hh:mm", as seconds east of UTC.
  Result<std::int64_t> Offset() {
    if (!rest_.empty() && rest_.front() == 'Z') {
      rest_.remove_prefix(1);
      return 0;
    }
    constexpr std::string_view kZone = "Z07:00";
    const std::string_view zone = rest_.substr(0, 6);
    // Near the end of the text substr gives fewer than six characters, so the size test has to
    // stand first; it guards the indexing after it.
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !isDigit(zone[1]) ||
        !isDigit(zone[2]) || zone[3] != ':' || !isDigit(zone[4]) || !isDigit(zone[5])) {
      return CannotParse(kZone);
    }
    const int hours = (zone[1] - '0') * 10 + (zone[2] - '0');
    const int minutes = (zone[4] - '0') * 10 + (zone[5] - '0');
    if (hours >= 24) return OutOfRange("timezone hour");
    if (minutes >= 60) return OutOfRange("timezone minute");
    rest_.remove_prefix(6);
    const std::int64_t offset = hours * 3600 + minutes * 60;
    return zone[0] == '-' ? -offset : offset;
  }

  Status End() const {
    if (!rest_.empty()) return Errorf("parsing time %q: extra text: %q", value_, rest_);
    return Ok();
  }

  Error OutOfRange(std::string_view what) const {
    return Errorf("parsing time %q: %s out of range", value_, what);
  }

 private:
  Error CannotParse(std::string_view element) const {
    return Errorf("parsing time %q as %q: cannot parse %q as %q", value_, kLayout, rest_, element);
  }

  // The whole text, kept for the messages. Neither view owns its characters, so the text must
  // outlive the reader.
  std::string_view value_;
  std::string_view rest_;
};

}  // namespace

Result<Timestamp> parseRFC3339(std::string_view value) {
  using namespace std::chrono;
  TimeReader reader(value);
  VORLAN_TRY_ASSIGN(const int year, reader.Number(4, "2006"));
  VORLAN_TRY(reader.Literal('-'));
  VORLAN_TRY_ASSIGN(const int month, reader.Number(2, "01"));
  if (month < 1 || month > 12) return reader.OutOfRange("month");
  VORLAN_TRY(reader.Literal('-'));
  VORLAN_TRY_ASSIGN(const int day, reader.Number(2, "02"));
  const year_month_day date{std::chrono::year(year),
                            std::chrono::month(static_cast<unsigned>(month)),
                            std::chrono::day(static_cast<unsigned>(day))};
  // The month is already known to be valid, so a date that is not ok can only have a bad day, such
  // as February 29 in 2026.
  if (!date.ok()) return reader.OutOfRange("day");
  VORLAN_TRY(reader.Literal('T'));
  VORLAN_TRY_ASSIGN(const int hour, reader.Number(2, "15"));
  if (hour > 23) return reader.OutOfRange("hour");
  VORLAN_TRY(reader.Literal(':'));
  VORLAN_TRY_ASSIGN(const int minute, reader.Number(2, "04"));
  if (minute > 59) return reader.OutOfRange("minute");
  VORLAN_TRY(reader.Literal(':'));
  VORLAN_TRY_ASSIGN(const int second, reader.Number(2, "05"));
  if (second > 59) return reader.OutOfRange("second");
  const std::int64_t nanos = reader.Fraction();
  VORLAN_TRY_ASSIGN(const std::int64_t offset, reader.Offset());
  VORLAN_TRY(reader.End());

  // The day count is widened to 64 bits before it is multiplied. An offset east of UTC is
  // subtracted: 17:30 at +08:00 loses 28800 seconds and becomes 09:30.
  const std::int64_t seconds = std::int64_t{sys_days(date).time_since_epoch().count()} * 86400 +
                               hour * 3600 + minute * 60 + second - offset;
  // Nanoseconds in 64 bits reach from 1677 to 2262.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kNanosPerSecond;
  // kLimit is 9223372036. Seconds must stay below it, not equal it, so that multiplying and then
  // adding up to 999,999,999 nanoseconds cannot overflow.
  if (seconds < -kLimit || seconds >= kLimit) return reader.OutOfRange("year");
  return Timestamp(nanoseconds(seconds * kNanosPerSecond + nanos));
}

}  // namespace vorlan::selfupdate
