// A property a harness holds the code to; a broken one ends the run as a
// finding, named on the error stream.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace vorlan::fuzz {

inline void Check(bool holds, const char* property) {
  if (holds) return;
  std::fprintf(stderr, "property broken: %s\n", property);
  std::abort();
}

}  // namespace vorlan::fuzz
