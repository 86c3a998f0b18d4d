// One formatter for the message placeholders used throughout the program:
//   %s  a string unchanged        %q  a string quoted as text::Quote does
//   %d  a decimal integer         %t  true or false
//   %v  an error's message (or any value's plain text)
//   %w  an error's message, keeping the error as the cause (Errorf only)
//   %%  a percent sign
// A placeholder whose argument has the wrong kind, or is missing, prints
// "%!v(BAD)" so that a mistake shows in the text rather than crashing.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "base/error.h"

namespace vorlan {

class FormatArg {
 public:
  FormatArg(std::string_view text) : value_(text) {}                      // NOLINT
  FormatArg(const std::string& text) : value_(std::string_view(text)) {}  // NOLINT
  FormatArg(const char* text) : value_(std::string_view(text)) {}         // NOLINT
  FormatArg(bool value) : value_(value) {}                                // NOLINT
  FormatArg(const Error& error) : value_(&error) {}                       // NOLINT
  template <class Int>
  requires(std::is_integral_v<Int> && !std::is_same_v<Int, bool> && !std::is_same_v<Int, char>)
      FormatArg(Int value)
      : value_(static_cast<std::int64_t>(value)) {}  // NOLINT

  const auto& value() const { return value_; }

 private:
  std::variant<std::string_view, std::int64_t, bool, const Error*> value_;
};

// Formats `pattern` with `args`. When `cause` is not null, the argument of
// the first %w is stored there.
std::string FormatPattern(std::string_view pattern, std::span<const FormatArg> args,
                          const Error** cause = nullptr);

template <class... Args>
std::string Sprintf(std::string_view pattern, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(std::string_view())};
  return FormatPattern(pattern, std::span(list, sizeof...(Args)));
}

// A new error with the formatted message; the first %w argument becomes its
// cause, so Is and As see through it.
template <class... Args>
Error Errorf(std::string_view pattern, const Args&... args) {
  const FormatArg list[] = {FormatArg(args)..., FormatArg(std::string_view())};
  const Error* cause = nullptr;
  std::string message = FormatPattern(pattern, std::span(list, sizeof...(Args)), &cause);
  if (cause != nullptr) return Error::Wrap(std::move(message), *cause);
  return Error(std::move(message));
}

}  // namespace vorlan
