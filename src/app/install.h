// The install workflow: key and model, tools, then the profile and Codex
// writes as one unit that is undone together.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/dependencies.h"
#include "app/options.h"
#include "base/context.h"
#include "base/error.h"
#include "base/outcome.h"
#include "profile/profile_writer.h"

namespace vorlan::app {

Status RunInstall(const Context& ctx, const InstallOptions& options, const Dependencies& deps);

// Internal steps, public for their tests.

// The valid key of the profile's managed block; nullopt when the writer
// cannot tell or holds none.
Result<std::optional<std::string>> managedProfileKey(const profile::ProfileWriter* profile);
// Asks for the model from the catalog, or as text when the catalog fails
// for a reason other than the key.
Result<std::string> selectInteractiveModel(const Context& ctx, const std::string& key,
                                           const Dependencies& deps);
// The richest write the writer offers; the state is meaningful on failure.
Outcome<files::WriteState> writeProfileWithBackup(const Dependencies& deps,
                                                     const std::string& key);
Outcome<files::WriteState> writeCodexWithBackup(const Dependencies& deps,
                                                   const std::string& model);
Status rollbackProfileWrite(const Dependencies& deps, const std::string& path,
                            const std::string& backup);
Status rollbackCodexWrite(const Dependencies& deps, const std::string& path,
                          const std::string& backup);
std::string displayBackup(std::string_view path);
// The last line of a successful install.
std::string_view completionLine(bool installed_plugins, bool removed_plugins);

}  // namespace vorlan::app
