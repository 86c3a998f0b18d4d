/*
 * Attaches a marker payload to an error, so that later code can recognise it through any wrapping
 * that keeps causes.
 */
#include "app/reported_error.h"

namespace vorlan::app {

Error NewReportedError(std::optional<Error> inner) {
  std::string message = inner ? inner->Message() : std::string();
  return Error::WithPayload(ReportedError{inner}, std::move(message), inner);
}

bool IsReportedError(const Error& error) { return As<ReportedError>(error) != nullptr; }

}  // namespace vorlan::app
