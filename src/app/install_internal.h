// The steps of the install workflow that its tests reach directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/dependencies.h"
#include "base/context.h"
#include "base/error.h"
#include "base/outcome.h"
#include "files/write_state.h"
#include "profile/profile_writer.h"

namespace vorlan::app {

// The valid key of the profile's managed block; nullopt when the writer
// cannot tell or holds none.
Result<std::optional<std::string>> managedProfileKey(const profile::ProfileWriter* profile);
// Asks for the model from the catalog, or as text when the catalog fails
// for a reason other than the key.
Result<std::string> selectInteractiveModel(const Context& ctx, const std::string& key,
                                           const Dependencies& deps);
// The richest write the writer offers; the state is meaningful on failure.
Outcome<files::WriteState> writeProfileWithBackup(const Dependencies& deps, const std::string& key);
Outcome<files::WriteState> writeCodexWithBackup(const Dependencies& deps, const std::string& model);
// The refusal the Codex writer would give, learnt before the profile is
// written, so that a refused install changes no file.
Status checkCodexWrite(const Dependencies& deps, const std::string& model);
Status rollbackProfileWrite(const Dependencies& deps, const std::string& path,
                            const std::string& backup);
Status rollbackCodexWrite(const Dependencies& deps, const std::string& path,
                          const std::string& backup);
std::string displayBackup(std::string_view path);

// What the plugin steps of an install did, as far as the last line tells.
enum class PluginInstalls { kNone, kSome };
enum class PluginRemovals { kNone, kSome };
// The last line of a successful install.
std::string_view completionLine(PluginInstalls installs, PluginRemovals removals);

}  // namespace vorlan::app
