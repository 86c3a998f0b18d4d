// The two file versions the crash test writes in turn: large enough that a
// kill lands inside a copy or a write, and different in every block so that
// any mix of them is caught.
#pragma once

#include <cstddef>
#include <string>

namespace vorlan::files::test_support {

inline constexpr std::size_t kCrashContentSize = 2 * 1024 * 1024;

inline std::string CrashContent(int version) {
  std::string content(kCrashContentSize + static_cast<std::size_t>(version) * 4096, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) {
    content[i] =
        static_cast<char>((i * 31 + i / 4096 + static_cast<std::size_t>(version) * 97) & 0xff);
  }
  return content;
}

}  // namespace vorlan::files::test_support
