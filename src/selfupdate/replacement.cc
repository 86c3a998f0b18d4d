#include "selfupdate/replacement.h"

namespace vorlan::selfupdate {

// This version schedules no replacement, so no helper can be started with
// this command line and there is no status for the next start to report.
// Both become real together with the update workflow.

Status RunReplacementCommand(const Context&, std::span<const std::string>, Writer&, Writer&) {
  return Error("self-replacement is not available in this version");
}

void ConsumeReplacementStatuses(std::string_view, Writer&) {}

}  // namespace vorlan::selfupdate
