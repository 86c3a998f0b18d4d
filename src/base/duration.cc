/*
 * Turns nanosecond counts into duration text and back. Both directions work on an unsigned
 * magnitude and apply the sign last, which lets the most negative count through although its
 * magnitude does not fit a signed value. Formatting takes digits off from the right, the fraction
 * first; parsing adds up number-and-unit terms from the left and gives up at the first bad one.
 */
#include "base/duration.h"

#include <cstdint>
#include <limits>

namespace vorlan {
namespace {

constexpr std::uint64_t kNanosecond = 1;
constexpr std::uint64_t kMicrosecond = 1000 * kNanosecond;
constexpr std::uint64_t kMillisecond = 1000 * kMicrosecond;
constexpr std::uint64_t kSecond = 1000 * kMillisecond;
constexpr std::uint64_t kMinute = 60 * kSecond;
constexpr std::uint64_t kHour = 60 * kMinute;
// 2^63 is the magnitude of the smallest count; the largest is one less. Parsing allows this much
// until the sign is applied.
constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;

// The fraction of value / 10^precision as ".123" without trailing zeros
// (nothing when it is zero), and the integer part.
std::string Fraction(std::uint64_t& value, int precision) {
  std::string digits;
  bool printing = false;
  for (int i = 0; i < precision; ++i) {
    const auto digit = static_cast<char>('0' + value % 10);
    // Starts at the first nonzero digit from the right, so trailing zeros go and inner ones stay:
    // 1500 with precision 3 gives ".5" and leaves 1.
    printing = printing || digit != '0';
    if (printing) digits.insert(digits.begin(), digit);
    value /= 10;
  }
  return printing ? "." + digits : "";
}

// The quoting of duration errors: " and \ escaped with a backslash, bytes
// below 0x20 or from 0x80 up as \xNN, every other byte as it is.
std::string TimeQuote(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || byte < 0x20) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      if (c == '"' || c == '\\') out += '\\';
      out += c;
    }
  }
  return out + "\"";
}

Error Invalid(std::string_view original) {
  return Error("time: invalid duration " + TimeQuote(original));
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::uint64_t UnitValue(std::string_view unit) {
  if (unit == "ns") return kNanosecond;
  if (unit == "us" || unit == "\xC2\xB5s" || unit == "\xCE\xBCs") return kMicrosecond;
  if (unit == "ms") return kMillisecond;
  if (unit == "s") return kSecond;
  if (unit == "m") return kMinute;
  if (unit == "h") return kHour;
  // No unit is worth 0, so it can stand for an unknown one.
  return 0;
}

}  // namespace

std::string FormatDuration(Duration duration) {
  const long long count = duration.count();
  const bool negative = count < 0;
  // Negation is done unsigned because negating the smallest count as a signed number would
  // overflow.
  std::uint64_t u =
      negative ? 0 - static_cast<std::uint64_t>(count) : static_cast<std::uint64_t>(count);
  std::string out;
  if (u < kSecond) {
    if (u == 0) return "0s";
    std::string unit;
    int precision = 0;
    if (u < kMicrosecond) {
      unit = "ns";
    } else if (u < kMillisecond) {
      precision = 3;
      unit = "\xC2\xB5s";
    } else {
      precision = 6;
      unit = "ms";
    }
    // Needs its own statement before u is read: Fraction divides u in place, leaving the integer
    // part.
    const std::string fraction = Fraction(u, precision);
    out = std::to_string(u) + fraction + unit;
  } else {
    const std::string fraction = Fraction(u, 9);
    out = std::to_string(u % 60) + fraction + "s";
    u /= 60;
    // Once a larger unit appears the smaller ones stay, even at zero: 3600 seconds gives "1h0m0s".
    // Hours are not split into days.
    if (u > 0) {
      out = std::to_string(u % 60) + "m" + out;
      u /= 60;
      if (u > 0) out = std::to_string(u) + "h" + out;
    }
  }
  return negative ? "-" + out : out;
}

Result<Duration> ParseDuration(std::string_view text) {
  const std::string_view original = text;
  bool negative = false;
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // Only a bare zero may go without a unit. The sign is already gone, so "-0" passes too.
  if (text == "0") return Duration(0);
  if (text.empty()) return Invalid(original);
  std::uint64_t total = 0;
  while (!text.empty()) {
    if (!(text[0] == '.' || isDigit(text[0]))) return Invalid(original);
    // Integer part.
    std::uint64_t whole = 0;
    std::size_t i = 0;
    for (; i < text.size() && isDigit(text[i]); ++i) {
      // Tested before multiplying, so the product cannot wrap. The test after it catches a last
      // digit that steps over the limit, as in 9223372036854775809.
      if (whole > (kLimit - 1) / 10) return Invalid(original);
      whole = whole * 10 + static_cast<std::uint64_t>(text[i] - '0');
      if (whole > kLimit) return Invalid(original);
    }
    const bool had_whole = i > 0;
    text.remove_prefix(i);
    // Fraction part; digits past what fits are read and ignored.
    std::uint64_t fraction = 0;
    double scale = 1;
    bool had_fraction = false;
    if (!text.empty() && text[0] == '.') {
      text.remove_prefix(1);
      bool overflow = false;
      std::size_t k = 0;
      for (; k < text.size() && isDigit(text[k]); ++k) {
        if (overflow) continue;
        if (fraction > (kLimit - 1) / 10) {
          overflow = true;
          continue;
        }
        const std::uint64_t next = fraction * 10 + static_cast<std::uint64_t>(text[k] - '0');
        if (next > kLimit) {
          overflow = true;
          continue;
        }
        // The fraction and its scale grow together or not at all, so their ratio stays right when
        // later digits are ignored.
        fraction = next;
        scale *= 10;
      }
      had_fraction = k > 0;
      text.remove_prefix(k);
    }
    // Digits on one side of the point are enough: "5.s" and ".5s" pass, ".s" does not.
    if (!had_whole && !had_fraction) return Invalid(original);
    std::size_t unit_length = 0;
    // A unit runs up to the next digit or point, so the one in "1s-2s" is "s-", which is then
    // unknown.
    while (unit_length < text.size() && text[unit_length] != '.' && !isDigit(text[unit_length])) {
      ++unit_length;
    }
    if (unit_length == 0) {
      return Error("time: missing unit in duration " + TimeQuote(original));
    }
    const std::string_view unit_text = text.substr(0, unit_length);
    text.remove_prefix(unit_length);
    const std::uint64_t unit = UnitValue(unit_text);
    if (unit == 0) {
      return Error("time: unknown unit " + TimeQuote(unit_text) + " in duration " +
                   TimeQuote(original));
    }
    if (whole > kLimit / unit) return Invalid(original);
    whole *= unit;
    if (fraction > 0) {
      // For "1.5s" this adds 5 * (1e9 / 10) = 500000000. The cast cuts off anything below a
      // nanosecond.
      whole += static_cast<std::uint64_t>(static_cast<double>(fraction) *
                                          (static_cast<double>(unit) / scale));
      if (whole > kLimit) return Invalid(original);
    }
    // Both terms are at most 2^63, so test before adding: the sum could wrap.
    if (whole > kLimit - total) return Invalid(original);
    total += whole;
  }
  // The unsigned negation turns a total of 2^63 into the smallest count. Without a minus sign that
  // total is out of range, hence the test that follows.
  if (negative) return Duration(static_cast<long long>(0 - total));
  if (total > kLimit - 1) return Invalid(original);
  return Duration(static_cast<long long>(total));
}

}  // namespace vorlan
