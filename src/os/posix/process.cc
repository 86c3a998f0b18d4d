// The host's process runner: posix_spawn with an argument vector, no shell.
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "base/text.h"
#include "os/file_system.h"
#include "os/host.h"
#include "os/native_error.h"
#include "os/os_file.h"
#include "os/output_grace.h"
#include "os/posix/process_internal.h"
#include "os/posix/system_calls.h"
#include "os/process.h"

extern char** environ;

namespace vorlan::os {
namespace {

// How long a wait sleeps between looks at the context.
constexpr int kPollIntervalMs = 10;
// Without a process descriptor the child's exit is only seen by polling.
constexpr int kExitPollIntervalMs = 1;
// How an error names the read end of a pipe from a child.
constexpr std::string_view kPipeName = "|0";

Error ExecError(std::string_view name, std::string_view reason, ErrorCode code = ErrorCode::kNone) {
  return Error::WithCode(code, "exec: " + text::Quote(name) + ": " + std::string(reason));
}

// 0 when `path` is an executable file, else the reason as an errno value.
int CheckExecutable(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return errno;
  if (S_ISDIR(info.st_mode)) return EISDIR;
  if (::faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) != 0) return errno;
  return 0;
}

// The search rules of a POSIX shell, minus running what a relative PATH
// entry (such as "" or ".") finds: that would run whatever sits in the
// working directory.
Result<std::string> FindExecutable(std::string_view name) {
  if (name.find('/') != std::string_view::npos) {
    const std::string path(name);
    if (const int reason = CheckExecutable(path); reason != 0) {
      return ExecError(name, SystemError("stat", path, NativeErrorOf(reason)).Message());
    }
    return path;
  }
  const std::string search = GetEnv("PATH");
  if (!search.empty()) {
    std::size_t start = 0;
    while (true) {
      const std::size_t colon = search.find(':', start);
      std::string_view dir = std::string_view(search).substr(
          start, colon == std::string::npos ? std::string::npos : colon - start);
      if (dir.empty()) dir = ".";
      const std::string path = paths::Join(dir, name);
      if (CheckExecutable(path) == 0) {
        if (!paths::IsAbs(path)) {
          return ExecError(name, "cannot run executable found relative to current directory");
        }
        return path;
      }
      if (colon == std::string::npos) break;
      start = colon + 1;
    }
  }
  return ExecError(name, "executable file not found in $PATH", ErrorCode::kExecutableNotFound);
}

class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() { Close(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  bool open() const { return fd_ >= 0; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

struct Pipe {
  Fd read;
  Fd write;
};

Result<Pipe> MakePipe() {
  int fds[2];
  if (const int failure = posix::MakePipe(fds)) {
    return Error("pipe: " + NativeErrorOf(failure).Text);
  }
  return Pipe{Fd(fds[0]), Fd(fds[1])};
}

// The descriptor of a stream that is a host file, also behind a writer
// that only watches it: a child is handed the file itself.
std::optional<int> HostDescriptor(Writer& writer) {
  auto* file = dynamic_cast<OsFile*>(&writer.Destination());
  if (file == nullptr) return std::nullopt;
  return static_cast<int>(file->Handle());
}

// The child's standard streams.
struct ChildStdio {
  int in;
  int out;
  int err;
};

// Whether the child stays in our session, where a terminal's signals reach
// it, or leads one of its own.
enum class Session { kShared, kOwn };

// posix_spawn's two option sets; a set whose init failed is never destroyed.
struct SpawnFileActions {
  SpawnFileActions() = default;
  SpawnFileActions(const SpawnFileActions&) = delete;
  SpawnFileActions& operator=(const SpawnFileActions&) = delete;
  ~SpawnFileActions() {
    if (init_failure == 0) posix_spawn_file_actions_destroy(&actions);
  }
  posix_spawn_file_actions_t actions;
  int init_failure = posix_spawn_file_actions_init(&actions);
};

struct SpawnAttributes {
  SpawnAttributes() = default;
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  ~SpawnAttributes() {
    if (init_failure == 0) posix_spawnattr_destroy(&attributes);
  }
  posix_spawnattr_t attributes;
  int init_failure = posix_spawnattr_init(&attributes);
};

// The three streams in place and every other descriptor closed, which may
// take a flag of the spawn: 0 or the first failure's error number.
int PrepareStreams(posix_spawn_file_actions_t& actions, short& spawn_flags, ChildStdio stdio) {
  if (const int failure = posix::AddStream(&actions, stdio.in, STDIN_FILENO)) return failure;
  if (const int failure = posix::AddStream(&actions, stdio.out, STDOUT_FILENO)) return failure;
  if (const int failure = posix::AddStream(&actions, stdio.err, STDERR_FILENO)) return failure;
  return posix::AddCloseFrom(&actions, &spawn_flags, STDERR_FILENO + 1);
}

// The child starts with no blocked signals and the default SIGPIPE,
// whatever this process is doing at the moment: 0 or the first failure's
// error number.
int PrepareAttributes(posix_spawnattr_t& attributes, short flags, Session session) {
  sigset_t none, pipe_only;
  sigemptyset(&none);
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  if (const int failure = posix_spawnattr_setsigmask(&attributes, &none)) return failure;
  if (const int failure = posix_spawnattr_setsigdefault(&attributes, &pipe_only)) return failure;
  flags |= POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (session == Session::kOwn) flags |= POSIX_SPAWN_SETSID;
  return posix_spawnattr_setflags(&attributes, flags);
}

Result<pid_t> Spawn(const std::string& path, std::string_view name,
                    const std::vector<std::string>& args, ChildStdio stdio,
                    Session session = Session::kShared) {
  // A NUL would silently cut the argument short; refuse it as the host
  // refuses such a string.
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) {
      return SystemError("fork/exec", path, NativeErrorOf(EINVAL));
    }
  }
  std::vector<std::string> argv_storage;
  argv_storage.reserve(args.size() + 1);
  argv_storage.emplace_back(name);
  argv_storage.insert(argv_storage.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : argv_storage) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // Failing to set the child up is failing to start it, and reads the same.
  SpawnFileActions actions;
  SpawnAttributes attributes;
  int failure = actions.init_failure != 0 ? actions.init_failure : attributes.init_failure;
  short flags = 0;
  if (failure == 0) failure = PrepareStreams(actions.actions, flags, stdio);
  if (failure == 0) failure = PrepareAttributes(attributes.attributes, flags, session);
  pid_t pid = -1;
  if (failure == 0) {
    failure = ::posix_spawn(&pid, path.c_str(), &actions.actions, &attributes.attributes,
                            argv.data(), environ);
  }
  if (failure != 0) return SystemError("fork/exec", path, NativeErrorOf(failure));
  return pid;
}

Error ExitError(int status) {
  if (WIFSIGNALED(status)) {
    std::string reason = ::strsignal(WTERMSIG(status));
    if (!reason.empty()) {
      reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    if (WCOREDUMP(status)) reason += " (core dumped)";
    return Error("signal: " + reason);
  }
  return Error("exit status " + std::to_string(WEXITSTATUS(status)));
}

// Copies what the child writes on `fd` to `writer`. A failing writer stops
// receiving but the pipe is still drained, so the child never blocks. A
// failed read loses the rest of the output: it is the pump's failure, not
// the end of the output.
struct OutputPump {
  Fd fd;
  Writer* writer;
  std::optional<Error> failure;
};

void Drain(OutputPump& output) {
  std::array<char, 65536> buffer;
  const ssize_t count = ::read(output.fd.get(), buffer.data(), buffer.size());
  if (count < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    if (!output.failure) output.failure = SystemError("read", kPipeName, LastNativeError());
    output.fd.Close();
    return;
  }
  if (count == 0) {
    output.fd.Close();
    return;
  }
  if (output.failure) return;
  if (auto written =
          output.writer->Write(std::string_view(buffer.data(), static_cast<std::size_t>(count)));
      !written) {
    output.failure = written.error();
  }
}

// Feeds `reader` to the child through `fd`.
struct InputPump {
  Fd fd;
  Reader* reader;
  std::string pending;
  std::optional<Error> failure;
};

class ChildWait {
 public:
  ChildWait(pid_t pid, std::vector<OutputPump> outputs, std::optional<InputPump> input)
      : pid_(pid),
        exit_fd_(posix::OpenExitDescriptor(pid)),
        outputs_(std::move(outputs)),
        input_(std::move(input)) {}

  // Waits for the child, reading its output until it exits and for a short
  // grace after; kills the child when the context ends first. Only the
  // child's exit decides: the output is not waited for beyond the grace.
  Status Wait(const Context& ctx) {
    OutputGrace grace;
    while (!Ended() || AnyOutputOpen()) {
      if (auto done = ctx.Err(); !done && !Ended()) {
        Kill();
        return done;
      }
      // Once the child has exited, an ending context only stops the reading.
      if (Ended() && grace.Over(ctx)) {
        CloseOutputs();
        break;
      }
      PollOnce();
      if (!Ended()) Reap(WNOHANG);
    }
    if (wait_failure_) return *wait_failure_;
    if (!WIFEXITED(*status_) || WEXITSTATUS(*status_) != 0) return ExitError(*status_);
    for (const OutputPump& output : outputs_) {
      if (output.failure) return *output.failure;
    }
    if (input_ && input_->failure) return *input_->failure;
    return Ok();
  }

 private:
  // Whether the wait for the child is over, with or without its status.
  bool Ended() const { return status_ || wait_failure_; }

  bool AnyOutputOpen() const {
    for (const OutputPump& output : outputs_) {
      if (output.fd.open()) return true;
    }
    return false;
  }

  void CloseOutputs() {
    for (OutputPump& output : outputs_) output.fd.Close();
  }

  void Reap(int options) {
    int status = 0;
    pid_t done;
    do {
      done = ::waitpid(pid_, &status, options);
    } while (done < 0 && errno == EINTR);
    if (done == pid_) {
      status_ = status;
    } else if (done < 0) {
      // Reaped by the kernel, as when SIGCHLD is ignored: the status is lost.
      wait_failure_ = Error("wait: " + LastNativeError().Text);
    } else {
      return;
    }
    // Nobody reads the child's input any more.
    if (input_) input_->fd.Close();
  }

  void Kill() {
    ::kill(pid_, SIGKILL);
    Reap(0);
  }

  void PollOnce() {
    std::vector<pollfd> fds;
    for (const OutputPump& output : outputs_) {
      if (output.fd.open()) fds.push_back({output.fd.get(), POLLIN, 0});
    }
    const bool feeding = input_ && input_->fd.open();
    if (feeding) fds.push_back({input_->fd.get(), POLLOUT, 0});
    // The process descriptor wakes the poll when the child exits, so a
    // finished child is reaped at once rather than at the next interval.
    const bool watching_exit = !Ended() && exit_fd_.open();
    if (watching_exit) fds.push_back({exit_fd_.get(), POLLIN, 0});
    const int timeout =
        Ended() || exit_fd_.open() || !fds.empty() ? kPollIntervalMs : kExitPollIntervalMs;
    const int ready = ::poll(fds.data(), static_cast<nfds_t>(fds.size()), timeout);
    if (ready <= 0) return;
    std::size_t index = 0;
    for (OutputPump& output : outputs_) {
      if (!output.fd.open()) continue;
      if (fds[index++].revents != 0) Drain(output);
    }
    if (feeding && fds[index].revents != 0) Feed(*input_, fds[index].revents);
  }

  static void Feed(InputPump& input, short revents) {
    if ((revents & POLLOUT) == 0) {
      input.fd.Close();
      return;
    }
    if (input.pending.empty()) {
      std::array<char, 65536> buffer;
      auto count = input.reader->Read(std::span(buffer));
      if (!count) {
        if (!Is(count.error(), ErrorCode::kEndOfInput)) input.failure = count.error();
        input.fd.Close();
        return;
      }
      input.pending.assign(buffer.data(), *count);
    }
    const ssize_t written = posix::WriteWithoutSigpipe(input.fd.get(), input.pending);
    if (written < 0) {
      if (errno != EINTR && errno != EAGAIN) input.fd.Close();
      return;
    }
    input.pending.erase(0, static_cast<std::size_t>(written));
  }

  pid_t pid_;
  Fd exit_fd_;  // closed when the host has no process descriptors
  std::vector<OutputPump> outputs_;
  std::optional<InputPump> input_;
  std::optional<int> status_;
  std::optional<Error> wait_failure_;
};

class OsExecutor final : public CommandExecutor {
 public:
  Result<std::string> LookPath(std::string_view name) const override {
    return FindExecutable(name);
  }

  Result<std::string> Output(const Context& ctx, std::string_view name,
                             const std::vector<std::string>& args) const override {
    VORLAN_TRY_ASSIGN(const std::string path, FindExecutable(name));
    VORLAN_TRY(ctx.Err());
    const Fd null_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!null_input.open()) return SystemError("open", "/dev/null", LastNativeError());
    // One pipe for both streams keeps the order in which they were written.
    VORLAN_TRY_ASSIGN(Pipe combined, MakePipe());
    VORLAN_TRY_ASSIGN(
        const pid_t pid,
        Spawn(path, name, args, {null_input.get(), combined.write.get(), combined.write.get()}));
    combined.write.Close();
    StringWriter output;
    std::vector<OutputPump> outputs;
    outputs.push_back({std::move(combined.read), &output, std::nullopt});
    ChildWait child(pid, std::move(outputs), std::nullopt);
    VORLAN_TRY(child.Wait(ctx));
    return output.str();
  }

  Status Run(const Context& ctx, std::string_view name, const std::vector<std::string>& args,
             Reader& in, Writer& out, Writer& err) const override {
    VORLAN_TRY_ASSIGN(const std::string path, FindExecutable(name));
    VORLAN_TRY(ctx.Err());
    // Files go to the child as they are (a terminal stays a terminal), even
    // behind a writer that watches them: what the child writes there is its
    // own to check. Anything else is pumped through a pipe.
    Pipe in_pipe, out_pipe, err_pipe;
    ChildStdio stdio{};
    auto* in_file = dynamic_cast<OsFile*>(&in);
    if (in_file != nullptr) {
      stdio.in = static_cast<int>(in_file->Handle());
    } else {
      VORLAN_TRY_ASSIGN(in_pipe, MakePipe());
      ::fcntl(in_pipe.write.get(), F_SETFL, O_NONBLOCK);
      stdio.in = in_pipe.read.get();
    }
    if (const std::optional<int> fd = HostDescriptor(out)) {
      stdio.out = *fd;
    } else {
      VORLAN_TRY_ASSIGN(out_pipe, MakePipe());
      stdio.out = out_pipe.write.get();
    }
    if (const std::optional<int> fd = HostDescriptor(err)) {
      stdio.err = *fd;
    } else if (&err == &out) {
      // One writer for both keeps their order, as with a terminal.
      stdio.err = stdio.out;
    } else {
      VORLAN_TRY_ASSIGN(err_pipe, MakePipe());
      stdio.err = err_pipe.write.get();
    }
    VORLAN_TRY_ASSIGN(const pid_t pid, Spawn(path, name, args, stdio));
    in_pipe.read.Close();
    out_pipe.write.Close();
    err_pipe.write.Close();

    std::vector<OutputPump> outputs;
    if (out_pipe.read.open()) outputs.push_back({std::move(out_pipe.read), &out, std::nullopt});
    if (err_pipe.read.open()) outputs.push_back({std::move(err_pipe.read), &err, std::nullopt});
    std::optional<InputPump> input;
    if (in_pipe.write.open()) input = InputPump{std::move(in_pipe.write), &in, {}, std::nullopt};
    ChildWait child(pid, std::move(outputs), std::move(input));
    return child.Wait(ctx);
  }
};

}  // namespace

std::shared_ptr<const CommandExecutor> NewOsExecutor() {
  return std::make_shared<const OsExecutor>();
}

namespace posix {

ssize_t WriteWithoutSigpipe(int fd, std::string_view data) {
  sigset_t pipe_only, previous;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  sigset_t pending;
  sigpending(&pending);
  const bool was_pending = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe_only, &previous);
  const ssize_t written = ::write(fd, data.data(), data.size());
  const int saved_errno = errno;
  if (written < 0 && saved_errno == EPIPE && !was_pending) {
    // The failed write left SIGPIPE pending, blocked: take it. sigwait
    // cannot block here, as the signal is there.
    sigpending(&pending);
    if (int taken = 0; sigismember(&pending, SIGPIPE) == 1) sigwait(&pipe_only, &taken);
  }
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  errno = saved_errno;
  return written;
}

Status DrainOutput(int fd, Writer& writer) {
  OutputPump pump{Fd(fd), &writer, std::nullopt};
  while (pump.fd.open()) Drain(pump);
  if (pump.failure) return *pump.failure;
  return Ok();
}

}  // namespace posix

Result<ProcessId> StartDetached(const Context& ctx, std::string_view path,
                                const std::vector<std::string>& args, Writer& out, Writer& err) {
  VORLAN_TRY(ctx.Err());
  const Fd null_device(::open("/dev/null", O_RDWR | O_CLOEXEC));
  if (!null_device.open()) return SystemError("open", "/dev/null", LastNativeError());
  const std::string program(path);
  VORLAN_TRY_ASSIGN(const pid_t pid,
                    Spawn(program, program, args,
                          {null_device.get(), HostDescriptor(out).value_or(null_device.get()),
                           HostDescriptor(err).value_or(null_device.get())},
                          Session::kOwn));
  // Not reaped: should it end before we do, it stays a zombie until then.
  return ProcessId{pid};
}

// A running program keeps its file open: the name may go at once.
Status RemoveAfterExit(std::string_view path) { return HostFileSystem().Remove(path); }

}  // namespace vorlan::os
