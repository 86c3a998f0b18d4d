/*
 * Formats a command's name into one fixed sentence and returns it as an error.
 */
#include "cli/entry_points.h"

#include "base/format.h"

namespace vorlan::cli {

Error commandUnavailable(std::string_view name) {
  return Errorf("vorlan %s is not available in this version", name);
}

}  // namespace vorlan::cli
