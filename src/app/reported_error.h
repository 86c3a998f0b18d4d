// An error already shown to the user: the front end prints nothing more for
// it and still exits with status 1.
#pragma once

#include <optional>

#include "base/error.h"

namespace vorlan::app {

struct ReportedError {
  std::optional<Error> Err;
};

// An error whose message is the inner error's (or "") and whose cause is it.
Error NewReportedError(std::optional<Error> inner);

bool IsReportedError(const Error& error);

}  // namespace vorlan::app
