// The swap of the running executable, performed by a helper process, and
// the report of its outcome at the next start.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"

namespace vorlan::selfupdate {

// The hidden "__self-replace" command line of the helper; `args` follow
// that word.
Status RunReplacementCommand(const Context& ctx, std::span<const std::string> args, Writer& out,
                             Writer& errOut);

// Prints, once, the outcome of a replacement that finished after the
// previous run of the executable at `executablePath`.
void ConsumeReplacementStatuses(std::string_view executablePath, Writer& out);

}  // namespace vorlan::selfupdate
