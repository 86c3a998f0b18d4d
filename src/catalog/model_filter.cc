/*
 * Decides from its words and its prefix whether a model identifier is kept. Each check first trims
 * and lower-cases the identifier; HasWord then compares whole words between separators, while the
 * family check wants an exact family name or one followed by a hyphen. The word rejections run
 * before the family match, so gpt-6-video is dropped although gpt-6 is a supported family.
 */
#include "catalog/model_filter_internal.h"

#include <span>
#include <string>

#include "base/text.h"

namespace vorlan::catalog {
namespace {

constexpr std::string_view kSupportedModelFamilies[] = {"gpt-5.6", "gpt-6", "gpt-6.1"};
constexpr std::string_view kVideoWords[] = {"veo",   "wan",    "pika",   "sora",    "kling",
                                            "video", "hailuo", "runway", "seedance"};
constexpr std::string_view kLunaWords[] = {"luna"};
constexpr std::string_view kSeparators = "-_:./";

std::string normalizedID(std::string_view id) { return text::ToLowerForMatch(text::TrimSpace(id)); }

bool HasWord(std::string_view normalized, std::span<const std::string_view> words) {
  while (!normalized.empty()) {
    const std::size_t end = normalized.find_first_of(kSeparators);
    const std::string_view word = normalized.substr(0, end);
    for (std::string_view candidate : words) {
      if (!word.empty() && word == candidate) return true;
    }
    // No separator is left, so that was the last word; going on would add 1 to npos and wrap to 0.
    if (end == std::string_view::npos) break;
    normalized.remove_prefix(end + 1);
  }
  return false;
}

}  // namespace

bool isSupportedCodexModel(std::string_view id) {
  const std::string normalized = normalizedID(id);
  // An identifier with a control character could never be chosen, and
  // drawn in a menu it would drive the terminal.
  if (normalized.empty() || text::ContainsControl(normalized) || HasWord(normalized, kVideoWords) ||
      HasWord(normalized, kLunaWords)) {
    return false;
  }
  for (std::string_view family : kSupportedModelFamilies) {
    // The hyphen keeps gpt-6 from taking in gpt-60 or gpt-6x. For gpt-6.1.2 both gpt-6 and gpt-6.1
    // match as prefixes, but a dot follows each.
    if (normalized == family ||
        (normalized.starts_with(family) && normalized.size() > family.size() &&
         normalized[family.size()] == '-')) {
      return true;
    }
  }
  return false;
}

bool isVideoModel(std::string_view id) { return HasWord(normalizedID(id), kVideoWords); }

bool isLunaModel(std::string_view id) { return HasWord(normalizedID(id), kLunaWords); }

}  // namespace vorlan::catalog
