// Which model identifiers of the catalog the Codex CLI can drive.
#pragma once

#include <string_view>

namespace vorlan::catalog {

// A chat model of a supported family that is neither a video model nor of
// the excluded family, and has no control character.
bool isSupportedCodexModel(std::string_view id);
// Whether a whole word of `id` (split at - _ : . /) names a video model.
bool isVideoModel(std::string_view id);
// Whether a whole word of `id` is "luna".
bool isLunaModel(std::string_view id);

}  // namespace vorlan::catalog
