// Lexical path operations in both styles: no input crashes them, and what
// they return is already clean, keeps its meaning under Clean, and walks
// back to where Rel said it would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "base/paths.h"

namespace {

using vorlan::paths::Style;

#define CHECK(condition)                                      \
  do {                                                        \
    if (!(condition)) {                                       \
      std::fprintf(stderr, "check failed: %s\n", #condition); \
      std::abort();                                           \
    }                                                         \
  } while (false)

void CheckStyle(std::string_view a, std::string_view b, Style style) {
  namespace paths = vorlan::paths;
  const std::string clean = paths::Clean(a, style);
  CHECK(!clean.empty());
  CHECK(paths::Clean(clean, style) == clean);
  CHECK(paths::IsAbs(clean, style) == paths::IsAbs(a, style));

  const std::string dir = paths::Dir(a, style);
  CHECK(paths::Clean(dir, style) == dir);

  const std::string base = paths::Base(a, style);
  CHECK(!base.empty());
  if (base.size() > 1) {
    for (char c : base) CHECK(!paths::IsSeparator(c, style));
  }

  const std::string joined = paths::Join(a, b, style);
  CHECK(joined.empty() == (a.empty() && b.empty()));
  if (!joined.empty()) CHECK(paths::Clean(joined, style) == joined);

  const std::optional<std::string> relative = paths::Rel(a, b, style);
  if (relative) {
    CHECK(paths::Clean(*relative, style) == *relative);
    CHECK(!paths::IsAbs(*relative, style));
    CHECK(paths::Rel(b, paths::Join(a, *relative, style), style) == ".");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // The first zero byte, if any, splits the input into two paths.
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view a = input.substr(0, split);
  const std::string_view b = split == std::string_view::npos ? "" : input.substr(split + 1);
  CheckStyle(a, b, Style::kPosix);
  CheckStyle(a, b, Style::kWindows);
  return 0;
}
