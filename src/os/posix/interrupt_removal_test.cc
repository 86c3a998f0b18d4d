#include "os/interrupt_removal.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace vorlan::os {
namespace {

using vorlan::testing::PathExists;
using vorlan::testing::TempDir;
using vorlan::testing::WriteFile;

// A child that holds the guard ends by each signal as it would have, and
// the file goes first; without the guard, or after it, the file stays.
TEST(RemovalOnInterruptTest, TheFileGoesWithAnInterruptATerminationAndAHangUp) {
  struct Case {
    int signal;
    bool guarded;
  };
  const Case cases[] = {{SIGINT, true}, {SIGTERM, true}, {SIGHUP, true}, {SIGTERM, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(::strsignal(c.signal)) + (c.guarded ? "" : ", guard gone"));
    TempDir dir;
    const std::string file = dir.Join(".vorlan-update-Abc123");
    WriteFile(file, "half a download");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      {
        const RemovalOnInterrupt guard(file);
        if (c.guarded) {
          std::ignore = ::write(ready[1], "r", 1);
          ::pause();
        }
      }
      std::ignore = ::write(ready[1], "r", 1);
      ::pause();
      ::_exit(0);
    }
    ::close(ready[1]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::close(ready[0]);
    ::kill(child, c.signal);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal);
    EXPECT_EQ(PathExists(file), !c.guarded);
  }
}

}  // namespace
}  // namespace vorlan::os
