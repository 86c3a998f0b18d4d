// The swap of the running executable, performed by a helper process, and
// the report of its outcome at the next start.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "selfupdate/handoff.h"
#include "selfupdate/replacement_options.h"

namespace vorlan::selfupdate {

// Set for the run that checks a new executable: that run is no start of
// the user's, and the reports it would print nobody would read.
inline constexpr std::string_view kReplacementCheckVariable = "VORLAN_REPLACEMENT_CHECK";

// The hidden "__self-replace" command line of the helper; `args` follow
// that word.
Status RunReplacementCommand(const Context& ctx, std::span<const std::string> args, Writer& out,
                             Writer& errOut);

// The request that the helper's `args` name; fields they leave out stay
// empty, for normalized to refuse.
Result<ReplacementRequest> parseReplacementArgs(std::span<const std::string> args);

// Validates `req`, records "running", swaps, and records "success" or
// "failed"; the helper's file and the backup go once the work is done.
Status RunReplacement(const Context& ctx, const ReplacementRequest& req, Writer& out,
                      Writer& errOut, const ReplacementOptions& options = {});

// Prints, once, the outcome of a replacement that finished after the
// previous run of the executable at `executablePath`, and deletes its
// status file; a status file of an unfinished one stays.
void ConsumeReplacementStatuses(std::string_view executablePath, Writer& out);

// Whether the last element of `path` names the status file of a
// well-formed operation token.
bool replacementResultName(std::string_view path);

}  // namespace vorlan::selfupdate
