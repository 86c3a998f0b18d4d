// A directory of the fuzzing process's own for harnesses that drive code
// through real files, emptied for every input.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::fuzz {

// The directory, made on first use under $TMPDIR (or /tmp), empty on return.
const std::string& FreshScratchDir();
// Writes `content` to `path`, replacing it.
void WriteScratchFile(const std::string& path, std::string_view content);

}  // namespace vorlan::fuzz
