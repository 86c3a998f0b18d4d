// Whether two parsed TOML documents say the same thing, down to how each
// value was written (hexadecimal, inline table), so that a check built on
// it is as strict as comparing the documents printed.
#pragma once

#include "codex/toml_document.h"

namespace vorlan::codex {

// Equal node by node; a float equals itself even when it is nan.
bool SameToml(const toml::node& left, const toml::node& right);

}  // namespace vorlan::codex
