// Progress and report output. A failing terminal must not fail the step
// whose progress it shows, so write errors are dropped here; the front end
// watches the stream it handed in and fails the run once the work is done.
#pragma once

#include <string_view>
#include <tuple>

#include "base/format.h"
#include "base/io.h"

namespace vorlan::app {

inline void Print(Writer& out, std::string_view text) { std::ignore = out.Write(text); }

inline void PrintLine(Writer& out, std::string_view text) {
  Print(out, text);
  Print(out, "\n");
}

template <class... Args>
void Printf(Writer& out, std::string_view pattern, const Args&... args) {
  Print(out, Sprintf(pattern, args...));
}

}  // namespace vorlan::app
