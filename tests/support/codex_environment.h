// The environment of a real Codex CLI that a test runs.
#pragma once

#include <string>
#include <vector>

namespace vorlan::testing {

// HOME and CODEX_HOME as given, the system's PATH, and a temporary directory
// of `scratch`'s own (made here) as TMPDIR: the Codex CLI warns on its
// error stream when CODEX_HOME lies under the temporary directory, which
// the scratch directories of a checkout under /tmp would.
std::vector<std::string> CodexEnvironment(const std::string& home, const std::string& codex_home,
                                          const std::string& scratch);
// Just the TMPDIR entry, for an environment made otherwise.
std::string CodexTempDirEntry(const std::string& scratch);

}  // namespace vorlan::testing
