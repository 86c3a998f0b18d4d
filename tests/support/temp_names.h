// Error texts that name a temporary file, with its random part masked so
// that a test can expect the whole message.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>

namespace vorlan::test_support {

// `text` with the six letters and digits that CreateTemp puts after each
// `prefix` replaced by "*"; the pattern that its own failure names ("…*")
// is left as it is.
inline std::string MaskTempNames(std::string text, std::string_view prefix) {
  const auto random = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  };
  for (std::size_t at = text.find(prefix); at != std::string::npos;
       at = text.find(prefix, at + 1)) {
    const std::string_view rest = std::string_view(text).substr(at + prefix.size());
    if (rest.size() >= 6 && std::all_of(rest.begin(), rest.begin() + 6, random)) {
      text.replace(at + prefix.size(), 6, "*");
    }
  }
  return text;
}

// The same, with every `dir` in `text` written "DIR" besides, so that a
// case can name its paths as paths::Join("DIR", ...) before the test's
// directory exists.
inline std::string MaskTempNames(std::string text, std::string_view prefix, std::string_view dir) {
  for (std::size_t at = text.find(dir); !dir.empty() && at != std::string::npos;
       at = text.find(dir, at + 3)) {
    text.replace(at, dir.size(), "DIR");
  }
  return MaskTempNames(std::move(text), prefix);
}

}  // namespace vorlan::test_support
