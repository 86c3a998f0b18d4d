// The environment of a real Codex CLI that a test runs.
#pragma once

#include <string>
#include <vector>

namespace vorlan::test_support {

// A temporary directory of `scratch`'s own (made here) for the Codex CLI's
// TMPDIR: it warns, on its output, when CODEX_HOME lies under the
// temporary directory, which the scratch directories of a checkout under
// /tmp would.
std::string CodexTempDir(const std::string& scratch);
// HOME and CODEX_HOME as given, the system's PATH, and CodexTempDir(scratch)
// as TMPDIR.
std::vector<std::string> CodexEnvironment(const std::string& home, const std::string& codex_home,
                                          const std::string& scratch);

}  // namespace vorlan::test_support
