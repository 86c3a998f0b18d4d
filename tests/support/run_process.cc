/*
 * Spawns a child with three pipes as its standard streams, moves data until both outputs end or
 * time runs out, then reaps it. RunProcess owns the pipe ends and lends them to Pump by reference.
 * A closed end is set to -1, which keeps either of them from closing it twice. The parent has to
 * close its copies of the child's ends before pumping, or the end of output would never show.
 */
#include "tests/support/run_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <gtest/gtest.h>

#include "os/posix/system_calls.h"

extern char** environ;

namespace vorlan::test_support {
namespace {

struct Pipe {
  int read = -1;
  int write = -1;
};

Pipe MakePipe() {
  int ends[2] = {-1, -1};
  // The helper returns the error number itself, with 0 for success, so errno is not consulted.
  if (const int failure = os::posix::MakePipe(ends)) {
    ADD_FAILURE() << "pipe: " << std::strerror(failure);
  }
  return {ends[0], ends[1]};
}

// A second call on the same descriptor does nothing. Pump also relies on the -1, since poll skips
// negative descriptors.
void CloseIfOpen(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The pointers lead into `strings`, which must stay alive and unchanged while they are in use. The
// closing null marks the end for posix_spawn.
std::vector<char*> PointersTo(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Feeds the input and drains both outputs together so that no pipe fills
// up while the other is waited on; gives up at `deadline`.
bool Pump(int& in, int& out, int& err, std::string_view input, ProcessResult& result,
          std::chrono::steady_clock::time_point deadline) {
  std::size_t written = 0;
  // With nothing to send, closing at once lets the child see the end of its input.
  if (input.empty()) CloseIfOpen(in);
  // A blocking write of more than the pipe holds would wait for a child
  // that may itself be waiting for us to read its output.
  if (in >= 0) ::fcntl(in, F_SETFL, ::fcntl(in, F_GETFL) | O_NONBLOCK);
  char buffer[65536];
  // The outputs alone decide when to stop; input the child has not taken by then is dropped.
  while (out >= 0 || err >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd fds[3] = {{out, POLLIN, 0}, {err, POLLIN, 0}, {in, POLLOUT, 0}};
    if (::poll(fds, 3, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
    for (int k = 0; k < 2; ++k) {
      // A hangup sets revents too, and the read then returns what is left or 0, which closes this
      // end.
      if (fds[k].fd < 0 || fds[k].revents == 0) continue;
      const ssize_t n = ::read(fds[k].fd, buffer, sizeof buffer);
      if (n > 0) {
        (k == 0 ? result.Out : result.Err).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        CloseIfOpen(k == 0 ? out : err);
      }
    }
    if (in >= 0 && fds[2].revents != 0) {
      // Resumes where the last write stopped: if 65536 of 100000 bytes were taken, the next write
      // offers the other 34464.
      const ssize_t n = ::write(in, input.data() + written, input.size() - written);
      if (n > 0) written += static_cast<std::size_t>(n);
      // EAGAIN means the pipe is full, so the rest waits for another round. Other errors, such as
      // EPIPE from a child that closed its input, end the feeding without failing the run.
      if ((n < 0 && errno != EINTR && errno != EAGAIN) || written == input.size()) {
        CloseIfOpen(in);
      }
    }
  }
  return true;
}

}  // namespace

ProcessResult RunProcess(const std::string& program, const ProcessOptions& options) {
  ProcessResult result;
  Pipe in = MakePipe();
  Pipe out = MakePipe();
  Pipe err = MakePipe();

  posix_spawn_file_actions_t actions;
  // These actions take place in the child before the program starts, so the test's own streams and
  // working directory stay as they are.
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in.read, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
  if (!options.WorkingDirectory.empty()) {
    posix_spawn_file_actions_addchdir_np(&actions, options.WorkingDirectory.c_str());
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);

  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), options.Args.begin(), options.Args.end());
  // Nothing is inherited here: an empty Env gives the child an empty environment. EnvironmentWith
  // builds one based on the test's own.
  std::vector<std::string> envp = options.Env;
  std::vector<char*> argvPointers = PointersTo(argv);
  std::vector<char*> envPointers = PointersTo(envp);

  pid_t pid = -1;
  // Takes `program` as a path, without a PATH search, and returns the error number instead of
  // setting errno.
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, &attributes,
                                    argvPointers.data(), envPointers.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  // While the parent held a write end, reading that output would never reach its end and Pump
  // would run until the deadline.
  CloseIfOpen(in.read);
  CloseIfOpen(out.write);
  CloseIfOpen(err.write);
  if (spawned != 0) {
    ADD_FAILURE() << "posix_spawn " << program << ": " << std::strerror(spawned);
    CloseIfOpen(in.write);
    CloseIfOpen(out.read);
    CloseIfOpen(err.read);
    return result;
  }

  // A child that stops reading its input must not kill the test.
  struct sigaction ignore {};
  // The old action is put back after pumping. SIGPIPE is ignored only after the spawn because an
  // ignored signal would stay ignored in the child.
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGPIPE, &ignore, &previous);
  const auto deadline = std::chrono::steady_clock::now() + options.Timeout;
  if (!Pump(in.write, out.read, err.read, options.StdinText, result, deadline)) {
    result.TimedOut = true;
    ::kill(pid, SIGKILL);
  }
  ::sigaction(SIGPIPE, &previous, nullptr);
  // Closed before the wait, so that a child still reading its input gets the end of it and can
  // finish.
  CloseIfOpen(in.write);
  CloseIfOpen(out.read);
  CloseIfOpen(err.read);

  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child killed by a signal keeps ExitStatus at -1; after a timeout kill, Signal is SIGKILL.
  if (WIFEXITED(status)) result.ExitStatus = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.Signal = WTERMSIG(status);
  return result;
}

// Leaves out inherited entries whose name an override has, then appends the overrides. Whole names
// are compared, so "PATH=/x" replaces PATH but not PATHEXT.
std::vector<std::string> EnvironmentWith(const std::vector<std::string>& overrides) {
  std::vector<std::string> env;
  auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view current = *entry;
    bool replaced = false;
    for (const std::string& replacement : overrides) {
      replaced = replaced || nameOf(replacement) == nameOf(current);
    }
    if (!replaced) env.emplace_back(current);
  }
  env.insert(env.end(), overrides.begin(), overrides.end());
  return env;
}

}  // namespace vorlan::test_support
