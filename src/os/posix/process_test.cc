/*
 * Starts real child processes through the executor and the detached starter, and drives the pipe
 * helpers directly, checking output, exact error texts and what remains in processes, files and
 * signals. The fixture puts a temporary directory first in PATH; a test writes shell scripts
 * there, runs them by bare name through the executor, or passes their full path to the detached
 * starter. Several tests change state of the whole process, such as signal actions, the descriptor
 * limit or the working directory, and put it back before checking results they saved earlier.
 * Where timing matters, script and test meet through files: a pid file, a go file, or a report
 * renamed into place.
 */
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "base/text.h"
#include "os/os_file.h"
#include "os/posix/process_internal.h"
#include "os/process.h"
#include "tests/support/emulation.h"
#include "tests/support/fake_tool.h"
#include "tests/support/matchers.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vorlan::os {
namespace {

using ::vorlan::test_support::AppearsWithinSeconds;
using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::HasValue;
using ::vorlan::test_support::IsOk;
using ::vorlan::test_support::ReadFile;
using ::vorlan::test_support::ScopedEnv;
using ::vorlan::test_support::TempDir;
using ::vorlan::test_support::WriteFakeTool;
using ::vorlan::test_support::WriteFile;

class ExecutorTest : public ::testing::Test {
 protected:
  // The fake tools come first; the system directories give the scripts
  // their helpers (cat, sleep).
  ExecutorTest() : path_("PATH", tools_.path() + ":/usr/bin:/bin") {}

  // The returned string is the script's full path, which tests compare with LookPath results and
  // build into expected error texts.
  std::string Tool(std::string_view name, std::string_view body) {
    return WriteFakeTool(tools_.path(), name, body);
  }

  // Members are built in declaration order, so tools_ must stay above path_, whose initializer
  // reads the directory's path. Destruction runs the other way, so path_ goes while the directory
  // still exists.
  TempDir tools_;
  ScopedEnv path_;
  std::shared_ptr<const CommandExecutor> exec_ = NewOsExecutor();
};

TEST_F(ExecutorTest, LookPathFollowsTheSearchPath) {
  const std::string tool = Tool("vorlan-tool", "exit 0");
  EXPECT_THAT(exec_->LookPath("vorlan-tool"), HasValue(tool));
  // A name that is already a full path comes back unchanged.
  EXPECT_THAT(exec_->LookPath(tool), HasValue(tool));

  // Neither a file without execute bits nor a directory counts; the search
  // goes on to a later directory.
  TempDir later;
  WriteFile(tools_.Join("shadowed"), "#!/bin/sh\n", 0644);
  ASSERT_EQ(::mkdir(tools_.Join("dir-named").c_str(), 0755), 0);
  const std::string real = WriteFakeTool(later.path(), "shadowed", "exit 0");
  WriteFakeTool(later.path(), "dir-named", "exit 0");
  // Replaces the fixture's PATH for the rest of the test. Both names exist in both directories, so
  // a result from `later` shows that the unusable first match was passed over.
  ScopedEnv path("PATH", tools_.path() + ":" + later.path());
  EXPECT_THAT(exec_->LookPath("shadowed"), HasValue(real));
  EXPECT_THAT(exec_->LookPath("dir-named"), HasValue(later.Join("dir-named")));
}

TEST_F(ExecutorTest, LookPathFailures) {
  auto missing = exec_->LookPath("vorlan-missing");
  EXPECT_THAT(missing, ErrorIs(R"(exec: "vorlan-missing": executable file not found in $PATH)"));
  // Reading error() below needs a failed result, so the test stops here if the lookup succeeded.
  ASSERT_FALSE(missing);
  EXPECT_TRUE(Is(missing.error(), ErrorCode::kExecutableNotFound));

  {
    // An unset PATH gives the same error as a fruitless search, with no fallback to the system
    // directories where sh would be found.
    ScopedEnv unset("PATH", std::nullopt);
    EXPECT_THAT(exec_->LookPath("sh"),
                ErrorIs(R"(exec: "sh": executable file not found in $PATH)"));
  }

  // An empty entry means the working directory; what it finds is not run.
  const std::string cwd = std::filesystem::current_path().string();
  // The leading colon in ":/usr/bin" is the empty entry, so the lookup must run while tools_ is
  // the working directory. The old directory is restored before the checks, because it belongs to
  // the whole process.
  ASSERT_EQ(::chdir(tools_.path().c_str()), 0);
  Tool("here", "exit 0");
  ScopedEnv relative("PATH", ":/usr/bin");
  auto found = exec_->LookPath("here");
  ASSERT_EQ(::chdir(cwd.c_str()), 0);
  EXPECT_THAT(
      found, ErrorIs(R"(exec: "here": cannot run executable found relative to current directory)"));
  ASSERT_FALSE(found);
  // The refusal carries a different code from a missing program, so a caller can tell "found but
  // not run" from "not found".
  EXPECT_FALSE(Is(found.error(), ErrorCode::kExecutableNotFound));

  // A name with a slash is looked up directly, so the error tells of the failed stat and does not
  // mention $PATH.
  EXPECT_THAT(exec_->LookPath(tools_.Join("absent")),
              ErrorIs("exec: " + text::Quote(tools_.Join("absent")) + ": stat " +
                      tools_.Join("absent") + ": no such file or directory"));
}

TEST_F(ExecutorTest, OutputCombinesStreamsInTheOrderWritten) {
  // The writes alternate between the two streams, so the expected text comes out only if both
  // share one pipe. Two pipes would lose the order between them.
  Tool("interleave",
       "printf 'one\\n'; printf 'two\\n' >&2; printf 'three\\n'; printf 'four\\n' >&2");
  EXPECT_THAT(exec_->Output(Context::Background(), "interleave", {}),
              HasValue("one\ntwo\nthree\nfour\n"));
}

TEST_F(ExecutorTest, OutputPassesArgumentsVerbatimWithoutInput) {
  // The script prints $0 and each argument in brackets, so an empty argument shows as [] and a
  // split one as two pairs. The final read tells whether any input was there: "none" means it met
  // the end at once.
  Tool("args", "printf '[%s]' \"$0\" \"$@\"; if read line; then printf got; else printf none; fi");
  // A shell between the runner and the tool would expand $HOME and *, drop the empty argument and
  // act on the semicolon.
  EXPECT_THAT(exec_->Output(Context::Background(), "args", {"a b", "$HOME", "*", "", "; exit 1"}),
              HasValue("[" + tools_.Join("args") + "][a b][$HOME][*][][; exit 1]none"));
}

TEST_F(ExecutorTest, TheChildInheritsOnlyItsStandardStreams) {
  // Opened without O_CLOEXEC on purpose: the descriptor would survive exec unless the runner keeps
  // it from the child.
  const int inheritable = ::open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are the child's own streams and would be open there in any case, which would
  // make the probe meaningless.
  ASSERT_GE(inheritable, 3);
  Tool("fds",
       "[ -e /dev/fd/" + std::to_string(inheritable) + " ] && printf leaked || printf closed");
  EXPECT_THAT(exec_->Output(Context::Background(), "fds", {}), HasValue("closed"));
  ::close(inheritable);
}

TEST_F(ExecutorTest, OutputFailures) {
  if (const std::string why = test_support::SpawnIsAPlainFork(); !why.empty()) GTEST_SKIP() << why;
  Tool("three", "printf 'partial'; exit 3");
  // The shell signals itself, so the wait status holds a signal and no exit code.
  Tool("killed", "kill -TERM $$");
  // The script exists and is executable, but the interpreter it names does not. The kernel reports
  // that as ENOENT, and the error names the script.
  WriteFile(tools_.Join("broken"), "#!/nonexistent/interpreter\n", 0755);
  struct Case {
    std::string name;
    std::string want;
  };
  const Case cases[] = {
      {"three", "exit status 3"},
      {"killed", "signal: terminated"},
      {"broken", "fork/exec " + tools_.Join("broken") + ": no such file or directory"},
      {"vorlan-missing", R"(exec: "vorlan-missing": executable file not found in $PATH)"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(exec_->Output(Context::Background(), c.name, {}), ErrorIs(c.want)) << c.name;
  }
  // An argument with a NUL is refused rather than cut short.
  Tool("args", "printf '[%s]' \"$@\"");
  // The explicit length keeps all three bytes. Built from the literal alone, the string would stop
  // at the NUL and be just "a".
  EXPECT_THAT(exec_->Output(Context::Background(), "args", {"ok", std::string("a\0b", 3)}),
              ErrorIs("fork/exec " + tools_.Join("args") + ": invalid argument"));
}

TEST_F(ExecutorTest, AChildReapedElsewhereFailsTheWait) {
  // With SIGCHLD ignored the kernel reaps the child itself, so its status
  // is lost; the wait must end rather than look for it forever.
  Tool("quick", "exit 0");
  // The `struct` keyword is needed because a function named sigaction hides the type.
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignore, &previous), 0);
  // The deadline turns an endless wait into a failed check with a different error text, so the
  // test cannot hang for good.
  const Context limit = Context::WithTimeout(Context::Background(), std::chrono::seconds(5));
  auto output = exec_->Output(limit, "quick", {});
  StringReader in("");
  StringWriter out;
  auto run = exec_->Run(limit, "quick", {}, in, out, out);
  ::sigaction(SIGCHLD, &previous, nullptr);
  // Checked only after SIGCHLD has its old action back. Output and Run are both covered.
  EXPECT_THAT(output, ErrorIs("wait: no child processes"));
  EXPECT_THAT(run, ErrorIs("wait: no child processes"));
}

TEST_F(ExecutorTest, NoDescriptorLeftForThePipe) {
#ifdef VORLAN_SANITIZED
  GTEST_SKIP() << "the sanitizers probe memory through a pipe of their own, which this test "
                  "leaves no descriptor for";
#endif
  Tool("quick", "exit 0");
  rlimit previous{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &previous), 0);
  // Room for a few more descriptors above the highest one in use.
  int highest = 2;
  // The listing may include the descriptor that reads the directory itself, which at worst makes
  // `highest` a little too large.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/fd")) {
    highest = std::max(highest, std::stoi(entry.path().filename().string()));
  }
  rlimit low = previous;
  // The limit is one above the highest number allowed: with `highest` at 7 it becomes 23, so
  // descriptors up to 22 can be opened. Only the soft limit is lowered, which lets the test raise
  // it again afterwards.
  low.rlim_cur = static_cast<rlim_t>(highest) + 16;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  // Every descriptor in use but one, which /dev/null takes for the input.
  std::vector<int> held;
  // Opens until the limit makes open fail. One descriptor is then released, which is too few for a
  // pipe, since that needs two.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held.push_back(fd);
  ASSERT_FALSE(held.empty());
  ::close(held.back());
  held.pop_back();
  auto output = exec_->Output(Context::Background(), "quick", {});
  // The descriptors and the limit are given back before the check, so that reporting a failure has
  // descriptors to work with.
  for (const int fd : held) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &previous);
  EXPECT_THAT(output, ErrorIs("pipe: too many open files"));
}

// Signal 0 only probes for the process. EPERM still means it exists, so just ESRCH counts as gone.
// A killed child that nobody has waited for also counts as alive, so a false result shows it was
// reaped too.
bool ProcessAlive(pid_t pid) { return ::kill(pid, 0) == 0 || errno != ESRCH; }

TEST_F(ExecutorTest, EndingTheContextKillsTheChild) {
  const std::string pid_file = tools_.Join("pid");
  // exec keeps the shell's pid, so the pid file names the very process the runner started. Without
  // it, sleep would be a grandchild and could outlive the kill.
  Tool("wait", "echo $$ > '" + pid_file + "'; exec sleep 30");

  // The half second is also the time the script has to write its pid file, which the test reads
  // after the kill.
  const Context deadline =
      Context::WithTimeout(Context::Background(), std::chrono::milliseconds(500));
  EXPECT_THAT(exec_->Output(deadline, "wait", {}), ErrorIs("context deadline exceeded"));
  const pid_t timed_out = std::stoi(ReadFile(pid_file));
  EXPECT_FALSE(ProcessAlive(timed_out));

  const Context cancel = Context::WithCancel(Context::Background());
  // The thread refers to `cancel` by reference and must be joined before the test leaves this
  // scope, even though Run has returned by then.
  std::thread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    cancel.Cancel();
  });
  StringReader in("");
  StringWriter out;
  auto run = exec_->Run(cancel, "wait", {}, in, out, out);
  canceller.join();
  EXPECT_THAT(run, ErrorIs("context canceled"));
  ASSERT_FALSE(run);
  EXPECT_TRUE(Is(run.error(), ErrorCode::kCancelled));
  EXPECT_FALSE(ProcessAlive(std::stoi(ReadFile(pid_file))));

  // Nothing starts under a context that has already ended.
  std::ignore = ::unlink(pid_file.c_str());
  // With the old pid file removed, one found afterwards could only come from a newly started
  // child.
  EXPECT_THAT(exec_->Output(cancel, "wait", {}), ErrorIs("context canceled"));
  EXPECT_FALSE(vorlan::test_support::PathExists(pid_file));
}

// A program that exits while what it left running still holds its output
// is judged on its exit, with what it wrote until then.
TEST_F(ExecutorTest, TheExitDecidesThoughAGrandchildHoldsTheOutput) {
  const std::string pid_file = tools_.Join("grandchild");
  // The background sleep inherits both output streams and keeps them open for thirty seconds after
  // the script exits. $! records its pid, and $1 chooses the exit status.
  Tool("leave", "sleep 30 & echo $! > '" + pid_file +
                    "'; printf 'said\\n'; printf 'err\\n' >&2; exit \"$1\"");
  // Must be called after each run and before the next one, which overwrites the pid file and would
  // leave the earlier sleep running.
  const auto endGrandchild = [&] { ::kill(std::stoi(ReadFile(pid_file)), SIGKILL); };
  // Waiting for the pipe to close would end in the deadline instead.
  const Context limit = Context::WithTimeout(Context::Background(), std::chrono::seconds(10));

  EXPECT_THAT(exec_->Output(limit, "leave", {"0"}), HasValue("said\nerr\n"));
  endGrandchild();
  EXPECT_THAT(exec_->Output(limit, "leave", {"4"}), ErrorIs("exit status 4"));
  endGrandchild();
  StringReader in("");
  StringWriter out, err;
  EXPECT_THAT(exec_->Run(limit, "leave", {"0"}, in, out, err), IsOk());
  endGrandchild();
  EXPECT_EQ(out.str(), "said\n");
  EXPECT_EQ(err.str(), "err\n");
}

TEST_F(ExecutorTest, RunPumpsStreamsThatAreNotFiles) {
  // Each input line is answered on both streams, and the end of the input ends the loop, so Run
  // can return only if the child's input gets closed.
  Tool("echoer",
       "while read line; do printf 'out:%s\\n' \"$line\"; printf 'err:%s\\n' \"$line\" >&2; done");
  StringReader in("a\nb\n");
  StringWriter out, err;
  EXPECT_THAT(exec_->Run(Context::Background(), "echoer", {}, in, out, err), IsOk());
  EXPECT_EQ(out.str(), "out:a\nout:b\n");
  EXPECT_EQ(err.str(), "err:a\nerr:b\n");

  // One writer for both streams sees them in the order written.
  StringReader again("a\nb\n");
  StringWriter both;
  // Passing the same object twice is what asks for a shared stream. The expected text alternates
  // between out and err, where separate pipes would give no fixed order.
  EXPECT_THAT(exec_->Run(Context::Background(), "echoer", {}, again, both, both), IsOk());
  EXPECT_EQ(both.str(), "out:a\nerr:a\nout:b\nerr:b\n");
}

TEST_F(ExecutorTest, RunMovesLargeInputBothWays) {
  Tool("copy", "exec cat");
  std::string data;
  // A million bytes is far more than a pipe usually holds. cat stops reading once its output pipe
  // is full, so a runner that fed all the input before reading any output would deadlock. The
  // running numbers make a lost or swapped piece show up in the comparison.
  for (int i = 0; data.size() < 1'000'000; ++i) data += std::to_string(i) + "\n";
  StringReader in(data);
  StringWriter out, err;
  EXPECT_THAT(exec_->Run(Context::Background(), "copy", {}, in, out, err), IsOk());
  EXPECT_EQ(out.str(), data);

  // A child that leaves its input unread ends the feed instead of the program.
  Tool("ignore", "exit 0");
  StringReader unread(data);
  // Success is expected although the feed was cut short: the child's exit status of 0 decides.
  EXPECT_THAT(exec_->Run(Context::Background(), "ignore", {}, unread, out, err), IsOk());
}

TEST(WriteWithoutSigpipeTest, AWriteToAPipeWithoutReaderFailsAndLeavesNoSignal) {
  // SIGPIPE as a program has it: fatal, unless the write takes it.
  struct sigaction fatal {
  }, previous{};
  fatal.sa_handler = SIG_DFL;
  ASSERT_EQ(::sigaction(SIGPIPE, &fatal, &previous), 0);
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[0]);
  // The read end is already closed, so this write raises SIGPIPE. If the signal were delivered
  // under the default action, the test program would end here.
  const ssize_t written = posix::WriteWithoutSigpipe(ends[1], "data");
  // Saved at once, because the calls that follow may change errno.
  const int failure = errno;
  ::close(ends[1]);
  sigset_t pending;
  // Shows a SIGPIPE left blocked and pending. It has to be read before the old action returns,
  // since setting a pending signal to be ignored discards it.
  ASSERT_EQ(::sigpending(&pending), 0);
  ::sigaction(SIGPIPE, &previous, nullptr);
  EXPECT_EQ(written, -1);
  EXPECT_EQ(failure, EPIPE);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);  // a macro on macOS
}

TEST_F(ExecutorTest, RunHandsFilesToTheChild) {
  Tool("writer", "printf 'to out'; printf 'to err' >&2; exit 4");
  const std::string out_path = tools_.Join("out.txt");
  // The output is a real file while the error stream is a StringWriter, so one run covers both a
  // descriptor handed over and a stream that has to be copied.
  OsFile out_file(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600),
                  OsFile::Ownership::kOwned);
  StringReader in("");
  StringWriter err;
  // What was written before the failing exit must still arrive on both streams.
  EXPECT_THAT(exec_->Run(Context::Background(), "writer", {}, in, out_file, err),
              ErrorIs("exit status 4"));
  EXPECT_EQ(ReadFile(out_path), "to out");
  EXPECT_EQ(err.str(), "to err");
}

TEST_F(ExecutorTest, AWatchedFileIsStillHandedToTheChild) {
  // A pipe in its place would change what the child does, as a terminal
  // turned into a pipe changes npm's output.
  Tool("where", R"(if [ -p /dev/stdout ]; then echo pipe; else echo file; fi)");
  const std::string out_path = tools_.Join("out.txt");
  OsFile out_file(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600),
                  OsFile::Ownership::kOwned);
  // The wrapper is not an OsFile itself, so the runner has to find the file beneath it. If it
  // treated the wrapper as a plain writer, the script would print "pipe".
  WatchedWriter watched(out_file);
  StringReader in("");
  StringWriter err;
  EXPECT_THAT(exec_->Run(Context::Background(), "where", {}, in, watched, err), IsOk());
  EXPECT_EQ(ReadFile(out_path), "file\n");
}

TEST(OutputPipeTest, AFailedReadIsAnErrorAndNotTheEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  // Ten bytes fit in the pipe's buffer, so the test can write first and drain afterwards on one
  // thread. The write end is then closed, or the drain would never see the end.
  ASSERT_EQ(::write(fds[1], "child text", 10), 10);
  ::close(fds[1]);
  StringWriter copied;
  // DrainOutput closes the descriptor it is given, so the test must not close it again.
  EXPECT_THAT(posix::DrainOutput(fds[0], copied), IsOk());
  EXPECT_EQ(copied.str(), "child text");

  // A directory is readable for poll and fails every read.
  TempDir dir;
  const int directory = ::open(dir.path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(directory, 0);
  StringWriter nothing;
  // Taking any failed read for the end would return success with empty output here.
  EXPECT_THAT(posix::DrainOutput(directory, nothing), ErrorIs("read |0: is a directory"));
  EXPECT_EQ(nothing.str(), "");
}

TEST_F(ExecutorTest, AStreamThatCannotBeHandedOverStartsNothing) {
  const std::string ran = tools_.Join("ran");
  const std::string tool = Tool("marker", "touch '" + ran + "'");
  // Borrowed, as there is no descriptor behind -1 to close.
  OsFile closed(-1, OsFile::Ownership::kBorrowed);
  StringReader in("");
  StringWriter out;
  const std::string want = "fork/exec " + tool + ": bad file descriptor";
  // The bad stream takes each of the three places in turn. The marker file must be missing after
  // all three runs, which shows that the tool never began.
  EXPECT_THAT(exec_->Run(Context::Background(), "marker", {}, closed, out, out), ErrorIs(want));
  EXPECT_THAT(exec_->Run(Context::Background(), "marker", {}, in, closed, out), ErrorIs(want));
  EXPECT_THAT(exec_->Run(Context::Background(), "marker", {}, in, out, closed), ErrorIs(want));
  EXPECT_FALSE(vorlan::test_support::PathExists(ran));
}

TEST_F(ExecutorTest, StartDetachedLeavesAChildThatOutlivesItsParentAndItsHangUp) {
  if (const std::string why = test_support::SpawnIsAPlainFork(); !why.empty()) GTEST_SKIP() << why;
  const std::string go = tools_.Join("go");
  // The helper writes to a ".part" file and renames it when done, so the report is complete as
  // soon as it appears.
  const std::string report = tools_.Join("report");
  const std::string out_path = tools_.Join("out.txt");
  // Waits for the test's go (at most ten seconds), then tells what it got.
  // readlink runs as a child of the script, so /proc/$$ shows the script's
  // own descriptors.
  const std::string helper = Tool("helper",
                                  "i=0\n"
                                  "while [ ! -e '" +
                                      go +
                                      "' ] && [ $i -lt 1000 ]; do\n"
                                      "  sleep 0.01; i=$((i+1))\n"
                                      "done\n"
                                      "exec 3>'" +
                                      report +
                                      ".part'\n"
                                      "printf '[%s]' \"$0\" \"$@\" >&3; echo >&3\n"
                                      "echo $$ >&3\n"
                                      "readlink /proc/$$/fd/0 /proc/$$/fd/2 >&3\n"
                                      "printf 'to out'; printf 'to err' >&2\n"
                                      "exec 3>&-; mv '" +
                                      report + ".part' '" + report + "'");

  // The parent leads a process group of its own and hangs it up once the
  // helper has started, as a closing terminal does to its foreground group.
  int ids[2];
  // Carries the helper's id from the forked parent to the test, which cannot learn it otherwise.
  ASSERT_EQ(::pipe(ids), 0);
  const pid_t parent = ::fork();
  ASSERT_GE(parent, 0);
  // The new process group keeps the later kill(0, SIGHUP), which signals the caller's whole group,
  // away from the test runner. SIGHUP gets its default action in case an ignored one was
  // inherited. The branch leaves by _exit so that it never returns into the test framework, and
  // the codes 2, 3 and 4 tell which step went wrong.
  if (parent == 0) {
    ::close(ids[0]);
    ::setpgid(0, 0);
    ::signal(SIGHUP, SIG_DFL);
    OsFile out(::open(out_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600),
               OsFile::Ownership::kOwned);
    StringWriter err;
    auto started = StartDetached(Context::Background(), helper, {"--target=/a b", ""}, out, err);
    if (!started) ::_exit(2);
    const ProcessId id = *started;
    // The id has to be sent before the hang-up, which kills this process.
    if (::write(ids[1], &id, sizeof id) != sizeof id) ::_exit(3);
    ::kill(0, SIGHUP);
    ::_exit(4);
  }
  ::close(ids[1]);
  ProcessId id = 0;
  // The test's own write end is closed by now, so if the parent dies without sending an id, this
  // read returns 0 instead of blocking.
  const ssize_t got = ::read(ids[0], &id, sizeof id);
  ::close(ids[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(parent, &status, 0), parent);
  ASSERT_EQ(got, static_cast<ssize_t>(sizeof id)) << "parent status " << status;
  // Death by SIGHUP proves that the hang-up really reached the parent's group; the code 4 would
  // mean it did not.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP) << status;

  // The helper is still waiting, in a session of its own.
  const pid_t pid = static_cast<pid_t>(id);
  EXPECT_FALSE(vorlan::test_support::PathExists(report));
  // A process whose session id is its own pid leads that session, so it was outside the group that
  // got the hang-up.
  EXPECT_EQ(::getsid(pid), pid);
  EXPECT_EQ(::getpgid(pid), pid);

  WriteFile(go, "");
  ASSERT_TRUE(AppearsWithinSeconds(report, 10));
  // The pid the script sees equals the id StartDetached returned. Input and errors are both
  // /dev/null: a StringWriter has no descriptor to hand over, so "to err" goes nowhere.
  EXPECT_EQ(ReadFile(report), "[" + helper + "][--target=/a b][]\n" + std::to_string(pid) +
                                  "\n/dev/null\n/dev/null\n");
  // The helper writes this text before the rename, so it is there once the report exists.
  EXPECT_EQ(ReadFile(out_path), "to out");
}

TEST_F(ExecutorTest, StartDetachedFailures) {
  if (const std::string why = test_support::SpawnIsAPlainFork(); !why.empty()) GTEST_SKIP() << why;
  const std::string tool = Tool("quick", "exit 0");
  WriteFile(tools_.Join("plain"), "#!/bin/sh\n", 0644);
  OsFile closed(-1, OsFile::Ownership::kBorrowed);
  StringWriter out;
  const Context cancelled = Context::WithCancel(Context::Background());
  cancelled.Cancel();
  // The context and error writer are pointers so that a row can pick the cancelled context or the
  // closed file; both outlive the loop.
  struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> args;
    const Context* ctx;
    Writer* err;
    std::string want;
  };
  const Context background = Context::Background();
  const Case cases[] = {
      {"missing",
       tools_.Join("absent"),
       {},
       &background,
       &out,
       "fork/exec " + tools_.Join("absent") + ": no such file or directory"},
      {"not executable",
       tools_.Join("plain"),
       {},
       &background,
       &out,
       "fork/exec " + tools_.Join("plain") + ": permission denied"},
      {"NUL in an argument",
       tool,
       {std::string("a\0b", 3)},
       &background,
       &out,
       "fork/exec " + tool + ": invalid argument"},
      {"closed stream",
       tool,
       {},
       &background,
       &closed,
       "fork/exec " + tool + ": bad file descriptor"},
      {"ended context", tool, {}, &cancelled, &out, "context canceled"},
  };
  for (const Case& c : cases) {
    EXPECT_THAT(StartDetached(*c.ctx, c.path, c.args, out, *c.err), ErrorIs(c.want)) << c.name;
  }
}

TEST_F(ExecutorTest, RemoveAfterExitTakesARunningProgramsFileAtOnce) {
  const std::string program = tools_.Join("sleeper");
  // A copied binary rather than a script, because the file being executed must be the one removed.
  // For a script that would be the shell.
  std::filesystem::copy_file("/bin/sleep", program);
  ::chmod(program.c_str(), 0755);
  StringWriter out;
  auto started = StartDetached(Context::Background(), program, {"30"}, out, out);
  ASSERT_THAT(started, IsOk());
  const auto pid = static_cast<pid_t>(*started);
  EXPECT_THAT(RemoveAfterExit(program), IsOk());
  EXPECT_FALSE(std::filesystem::exists(program));
  // The program runs on without its name.
  EXPECT_EQ(::kill(pid, 0), 0);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);

  const std::string dir = tools_.Join("dir");
  ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
  WriteFile(dir + "/inside", "");
  // A directory is refused with its contents untouched, so a wrong path cannot take a whole tree
  // with it.
  EXPECT_THAT(RemoveAfterExit(dir), ErrorIs("remove " + dir + ": is a directory"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/inside"));
  // Removing the same path again reports the missing file instead of passing as success.
  EXPECT_THAT(RemoveAfterExit(program),
              ErrorIs("remove " + program + ": no such file or directory"));
}

class FailingWriter final : public Writer {
 public:
  // Refuses even the first write, so a run meets the failure as soon as the child's output is
  // passed on.
  Status Write(std::string_view) override { return Error("disk full"); }
};

TEST_F(ExecutorTest, RunReportsAWriterFailureAfterTheChildSucceeds) {
  Tool("talk", "printf 'text'");
  StringReader in("");
  FailingWriter out;
  StringWriter err;
  // The child exits with 0, so the writer's error is the only failure and becomes the result.
  EXPECT_THAT(exec_->Run(Context::Background(), "talk", {}, in, out, err), ErrorIs("disk full"));

  Tool("talk-fail", "printf 'text'; exit 2");
  // When both fail, the exit status wins over the writer's error.
  EXPECT_THAT(exec_->Run(Context::Background(), "talk-fail", {}, in, out, err),
              ErrorIs("exit status 2"));
}

}  // namespace
}  // namespace vorlan::os
