/*
 * Checks the console mode calculations as plain arithmetic on flag words, so no console has to be
 * present. Each table row pairs a previous mode with the exact result expected from it. Whole
 * values are compared, so a flag wrongly dropped fails just as one wrongly added does.
 */
#include "os/windows/console_mode.h"

#include <gtest/gtest.h>

namespace vorlan::os::windows {
namespace {

// The console's usual cooked mode for input, and for output.
constexpr DWORD kCooked = ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                          ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS |
                          ENABLE_AUTO_POSITION;
// What raw mode leaves of kCooked: the line, echo and processed flags are gone. A flag added to
// kCooked that raw mode does not clear belongs here too.
constexpr DWORD kKept =
    ENABLE_INSERT_MODE | ENABLE_QUICK_EDIT_MODE | ENABLE_EXTENDED_FLAGS | ENABLE_AUTO_POSITION;
constexpr DWORD kCookedOutput = ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;

TEST(ConsoleModeTest, InputModesChangeOnlyTheirFlags) {
  struct Case {
    const char* name;
    DWORD previous;
    DWORD raw;
    DWORD no_echo;
  };
  const Case cases[] = {
      {"cooked", kCooked, kKept | ENABLE_VIRTUAL_TERMINAL_INPUT, kCooked & ~ENABLE_ECHO_INPUT},
      {"nothing set", 0, ENABLE_VIRTUAL_TERMINAL_INPUT, ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT},
      // A shell that left escape-sequence input on keeps it for a secret.
      {"escape input already on", kCooked | ENABLE_VIRTUAL_TERMINAL_INPUT,
       kKept | ENABLE_VIRTUAL_TERMINAL_INPUT,
       (kCooked | ENABLE_VIRTUAL_TERMINAL_INPUT) & ~ENABLE_ECHO_INPUT},
      {"mouse and window input", ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_ECHO_INPUT,
       ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_VIRTUAL_TERMINAL_INPUT,
       ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT},
  };
  for (const Case& c : cases) {
    // The expectations do not stop the loop, so the trace tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RawInputMode(c.previous), c.raw);
    EXPECT_EQ(NoEchoInputMode(c.previous), c.no_echo);
  }
}

// Starting from 0, wrapping at the line end stays off: only the two output flags are added.
TEST(ConsoleModeTest, RawOutputObeysEscapesAndReturnsTheCarriageOnLineFeeds) {
  const struct {
    DWORD previous;
    DWORD raw;
  } cases[] = {
      {kCookedOutput, kCookedOutput | ENABLE_VIRTUAL_TERMINAL_PROCESSING},
      {0, ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING},
      {kCookedOutput | DISABLE_NEWLINE_AUTO_RETURN | ENABLE_LVB_GRID_WORLDWIDE,
       kCookedOutput | ENABLE_VIRTUAL_TERMINAL_PROCESSING | ENABLE_LVB_GRID_WORLDWIDE},
  };
  // These rows have no names, so a failure prints the previous mode in decimal.
  for (const auto& c : cases) EXPECT_EQ(RawOutputMode(c.previous), c.raw) << c.previous;
}

}  // namespace
}  // namespace vorlan::os::windows
