// The host's process runner: CreateProcessW with a command line written for
// the child's own parsing, the child's pipes served by one overlapped loop,
// and a job object per child, so that ending a child also ends what it
// started (the programs of a batch file).
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/paths.h"
#include "os/file_system.h"
#include "os/native_error.h"
#include "os/os_file.h"
#include "os/output_grace.h"
#include "os/process.h"
#include "os/windows/process_internal.h"
#include "os/windows/wide.h"

namespace vorlan::os {
namespace {

using windows::Narrow;
using windows::Widen;

// How long a wait sleeps between looks at the context.
constexpr DWORD kPollIntervalMs = 10;
constexpr DWORD kPipeBufferSize = 65536;
// How an error names our end of a pipe to a child.
constexpr std::string_view kPipeName = "|0";

class Handle {
 public:
  Handle() = default;
  explicit Handle(HANDLE handle) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = std::exchange(other.handle_, nullptr);
    }
    return *this;
  }
  HANDLE get() const { return handle_; }
  bool open() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
  void Close() {
    if (open()) ::CloseHandle(handle_);
    handle_ = nullptr;
  }

 private:
  HANDLE handle_ = nullptr;
};

SECURITY_ATTRIBUTES Inheritable() { return {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE}; }

// Our end of a pipe, opened for overlapped use, and the child's end, which
// it inherits.
struct Pipe {
  Handle ours;
  Handle child;
};

enum class Direction { kFromChild, kToChild };

Result<Pipe> MakePipe(Direction direction) {
  static std::atomic<unsigned long> made{0};
  const std::wstring name = L"\\\\.\\pipe\\vorlan-" + std::to_wstring(::GetCurrentProcessId()) +
                            L"-" + std::to_wstring(++made);
  const bool from_child = direction == Direction::kFromChild;
  // The first instance of its name, so that nobody else can be serving it.
  Handle ours(::CreateNamedPipeW(
      name.c_str(),
      (from_child ? PIPE_ACCESS_INBOUND : PIPE_ACCESS_OUTBOUND) | FILE_FLAG_OVERLAPPED |
          FILE_FLAG_FIRST_PIPE_INSTANCE,
      PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1,
      kPipeBufferSize, kPipeBufferSize, 0, nullptr));
  if (!ours.open()) return Error("pipe: " + LastNativeError().Text);
  // The access rights of CreatePipe's ends, which children expect.
  SECURITY_ATTRIBUTES inheritable = Inheritable();
  Handle child(::CreateFileW(
      name.c_str(),
      from_child ? GENERIC_WRITE | FILE_READ_ATTRIBUTES : GENERIC_READ | FILE_WRITE_ATTRIBUTES, 0,
      &inheritable, OPEN_EXISTING, 0, nullptr));
  if (!child.open()) return Error("pipe: " + LastNativeError().Text);
  return Pipe{std::move(ours), std::move(child)};
}

Result<Handle> OpenNullDevice() {
  SECURITY_ATTRIBUTES inheritable = Inheritable();
  Handle device(::CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING, 0,
                              nullptr));
  if (!device.open()) return SystemError("open", "NUL", LastNativeError());
  return device;
}

// An inheritable copy of a stream of ours, for the child to start with.
Result<Handle> InheritableCopy(const OsFile& file, const std::string& path) {
  const HANDLE source = reinterpret_cast<HANDLE>(file.Handle());
  // -1 would be taken for this process itself.
  if (source == nullptr || source == INVALID_HANDLE_VALUE) {
    return SystemError("fork/exec", path, NativeErrorOf(ERROR_INVALID_HANDLE));
  }
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), source, ::GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS)) {
    return SystemError("fork/exec", path, LastNativeError());
  }
  return Handle(copy);
}

// The host file behind a writer, also behind one that only watches it.
const OsFile* HostFile(Writer& writer) { return dynamic_cast<OsFile*>(&writer.Destination()); }

// The child's standard streams, all inheritable.
struct ChildStdio {
  HANDLE in;
  HANDLE out;
  HANDLE err;
};

// Whether the child stays with us, to be waited for and ended with what it
// starts, or goes its own way: without a console, or with a console of its
// own that shows no window, for the console programs it starts.
enum class Session { kShared, kOwn, kHidden };

struct Child {
  Handle process;
  Handle job;  // closed when the child could not be given one
  DWORD id = 0;
};

// The program and the line CreateProcessW is given: a batch file is run by
// cmd.exe, which CreateProcessW would otherwise start with a line it writes
// itself.
struct Launch {
  std::wstring application;
  std::wstring command_line;
  std::wstring directory;  // empty: the working directory stays
};

Result<std::string> SystemDirectory() {
  wchar_t directory[MAX_PATH];
  const UINT length = ::GetSystemDirectoryW(directory, MAX_PATH);
  if (length == 0 || length >= MAX_PATH)
    return Error("system directory: " + LastNativeError().Text);
  return Narrow({directory, length});
}

// The system's own, never one that a search could find first.
Result<std::string> CommandInterpreter() {
  VORLAN_TRY_ASSIGN(const std::string system, SystemDirectory());
  return paths::Join(system, "cmd.exe", paths::Style::kWindows);
}

Result<Launch> LaunchFor(const std::string& path, const std::vector<std::string>& args) {
  // A NUL would silently cut the argument short; refuse it as the host
  // refuses such a string.
  for (const std::string& arg : args) {
    if (arg.find('\0') != std::string::npos) {
      return SystemError("fork/exec", path, NativeErrorOf(ERROR_INVALID_PARAMETER));
    }
  }
  if (windows::IsBatchFile(path)) {
    VORLAN_TRY_ASSIGN(const std::string interpreter, CommandInterpreter());
    VORLAN_TRY_ASSIGN(std::wstring line, windows::BatchCommandLine(interpreter, path, args));
    return Launch{Widen(interpreter), std::move(line), {}};
  }
  std::vector<std::string> argv;
  argv.reserve(args.size() + 1);
  argv.push_back(path);
  argv.insert(argv.end(), args.begin(), args.end());
  return Launch{Widen(path), windows::CommandLine(argv), {}};
}

// The list of handles a child inherits: its three streams and nothing else
// that happens to be inheritable.
class InheritedHandles {
 public:
  InheritedHandles() = default;
  InheritedHandles(const InheritedHandles&) = delete;
  InheritedHandles& operator=(const InheritedHandles&) = delete;
  ~InheritedHandles() {
    if (initialized_) ::DeleteProcThreadAttributeList(List());
  }

  // 0 or the failure's error number.
  DWORD Init(ChildStdio stdio) {
    for (const HANDLE handle : {stdio.in, stdio.out, stdio.err}) {
      // The same handle twice in the list fails the start.
      if (std::find(handles_.begin(), handles_.end(), handle) == handles_.end()) {
        handles_.push_back(handle);
      }
    }
    SIZE_T size = 0;
    ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    storage_.resize(size);
    if (!::InitializeProcThreadAttributeList(List(), 1, 0, &size)) return ::GetLastError();
    initialized_ = true;
    if (!::UpdateProcThreadAttribute(List(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                     handles_.size() * sizeof(HANDLE), nullptr, nullptr)) {
      return ::GetLastError();
    }
    return 0;
  }

  LPPROC_THREAD_ATTRIBUTE_LIST List() {
    return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
  }

 private:
  std::vector<HANDLE> handles_;
  std::vector<unsigned char> storage_;
  bool initialized_ = false;
};

// Whether the processes of a job end when its last handle, ours, closes.
void SetKillOnClose(HANDLE job, bool kill) {
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = kill ? JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE : 0;
  ::SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
}

// A job of the child's own, so that ending the child ends what it started,
// and so that a waiting process that dies takes them along; without one
// only the child itself can be ended.
Handle JobFor(HANDLE process) {
  Handle job(::CreateJobObjectW(nullptr, nullptr));
  if (!job.open()) return Handle();
  SetKillOnClose(job.get(), true);
  if (!::AssignProcessToJobObject(job.get(), process)) return Handle();
  return job;
}

// Starts `launch`, naming `path` in its errors.
Result<Child> Spawn(const std::string& path, Launch launch, ChildStdio stdio, Session session) {
  InheritedHandles inherited;
  if (const DWORD failure = inherited.Init(stdio); failure != 0) {
    return SystemError("fork/exec", path, NativeErrorOf(failure));
  }
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = stdio.in;
  startup.StartupInfo.hStdOutput = stdio.out;
  startup.StartupInfo.hStdError = stdio.err;
  startup.lpAttributeList = inherited.List();

  // A shared child starts suspended until it is in its job, so that
  // nothing it starts escapes the job. A child of its own also leaves any
  // job this process is in, where the job allows it, as the end of that
  // job must not end it.
  DWORD flags = EXTENDED_STARTUPINFO_PRESENT;
  switch (session) {
    case Session::kShared: flags |= CREATE_SUSPENDED; break;
    case Session::kOwn:
      flags |= CREATE_NEW_PROCESS_GROUP | DETACHED_PROCESS | CREATE_BREAKAWAY_FROM_JOB;
      break;
    case Session::kHidden:
      flags |= CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW | CREATE_BREAKAWAY_FROM_JOB;
      break;
  }
  const wchar_t* directory = launch.directory.empty() ? nullptr : launch.directory.c_str();
  PROCESS_INFORMATION info{};
  auto create = [&] {
    return ::CreateProcessW(launch.application.c_str(), launch.command_line.data(), nullptr,
                            nullptr, TRUE, flags, nullptr, directory, &startup.StartupInfo,
                            &info) != 0;
  };
  bool created = create();
  if (!created && session != Session::kShared && ::GetLastError() == ERROR_ACCESS_DENIED) {
    flags &= ~static_cast<DWORD>(CREATE_BREAKAWAY_FROM_JOB);
    created = create();
  }
  if (!created) return SystemError("fork/exec", path, LastNativeError());
  const Handle thread(info.hThread);
  Child child{Handle(info.hProcess), Handle(), info.dwProcessId};
  if (session == Session::kShared) {
    child.job = JobFor(child.process.get());
    if (::ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
      const NativeError failure = LastNativeError();
      ::TerminateProcess(child.process.get(), 1);
      return SystemError("fork/exec", path, failure);
    }
  }
  return child;
}

Result<Child> Spawn(const std::string& path, const std::vector<std::string>& args, ChildStdio stdio,
                    Session session = Session::kShared) {
  VORLAN_TRY_ASSIGN(Launch launch, LaunchFor(path, args));
  return Spawn(path, std::move(launch), stdio, session);
}

// One overlapped read or write at a time on our end of a pipe. It stays in
// place while an operation is pending, and closing it waits the cancelled
// operation out, so the system never writes to memory that is gone.
class PipeEnd {
 public:
  explicit PipeEnd(Handle handle)
      : handle_(std::move(handle)), event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
    overlapped_.hEvent = event_.get();
  }
  PipeEnd(const PipeEnd&) = delete;
  PipeEnd& operator=(const PipeEnd&) = delete;
  ~PipeEnd() { Close(); }

  bool open() const { return handle_.open(); }
  bool pending() const { return pending_; }
  HANDLE event() const { return event_.get(); }

  // 0 once started (it may be done already), else the failure's number.
  DWORD StartRead(std::span<char> buffer) {
    return Start(::ReadFile(handle_.get(), buffer.data(), static_cast<DWORD>(buffer.size()),
                            nullptr, &overlapped_));
  }
  DWORD StartWrite(std::string_view data) {
    return Start(::WriteFile(handle_.get(), data.data(), static_cast<DWORD>(data.size()), nullptr,
                             &overlapped_));
  }

  struct Outcome {
    DWORD bytes = 0;
    DWORD failure = 0;
  };
  // The pending operation's outcome once it is done.
  std::optional<Outcome> Finish() {
    DWORD bytes = 0;
    if (::GetOverlappedResult(handle_.get(), &overlapped_, &bytes, FALSE)) {
      pending_ = false;
      return Outcome{bytes, 0};
    }
    const DWORD failure = ::GetLastError();
    if (failure == ERROR_IO_INCOMPLETE) return std::nullopt;
    pending_ = false;
    return Outcome{0, failure};
  }

  void Close() {
    if (pending_) {
      ::CancelIoEx(handle_.get(), &overlapped_);
      DWORD ignored = 0;
      ::GetOverlappedResult(handle_.get(), &overlapped_, &ignored, TRUE);
      pending_ = false;
    }
    handle_.Close();
  }

 private:
  DWORD Start(BOOL done) {
    if (!done) {
      const DWORD failure = ::GetLastError();
      if (failure != ERROR_IO_PENDING) return failure;
    }
    pending_ = true;
    return 0;
  }

  Handle handle_;
  Handle event_;
  OVERLAPPED overlapped_{};
  bool pending_ = false;
};

// Copies what the child writes to `writer`. A failing writer stops
// receiving but the pipe is still drained, so the child never blocks.
struct OutputPump {
  OutputPump(Handle handle, Writer& target) : pipe(std::move(handle)), writer(&target) {}
  PipeEnd pipe;
  Writer* writer;
  std::vector<char> buffer = std::vector<char>(kPipeBufferSize);
  std::optional<Error> failure;
};

void Serve(OutputPump& output) {
  if (output.pipe.pending()) {
    const std::optional<PipeEnd::Outcome> outcome = output.pipe.Finish();
    if (!outcome) return;
    if (outcome->failure != 0) {
      // A broken pipe is the end of the output: every writer has gone.
      if (outcome->failure != ERROR_BROKEN_PIPE && !output.failure) {
        output.failure = SystemError("read", kPipeName, NativeErrorOf(outcome->failure));
      }
      output.pipe.Close();
      return;
    }
    if (outcome->bytes != 0 && !output.failure) {
      if (auto written =
              output.writer->Write(std::string_view(output.buffer.data(), outcome->bytes));
          !written) {
        output.failure = written.error();
      }
    }
  }
  if (!output.pipe.open()) return;
  if (const DWORD failure = output.pipe.StartRead(output.buffer); failure != 0) {
    if (failure != ERROR_BROKEN_PIPE && !output.failure) {
      output.failure = SystemError("read", kPipeName, NativeErrorOf(failure));
    }
    output.pipe.Close();
  }
}

// Feeds `reader` to the child. A child that stops reading ends the feed,
// not the run.
struct InputPump {
  InputPump(Handle handle, Reader& source) : pipe(std::move(handle)), reader(&source) {}
  PipeEnd pipe;
  Reader* reader;
  std::string pending;
  std::optional<Error> failure;
};

void Serve(InputPump& input) {
  if (!input.pipe.open()) return;
  if (input.pipe.pending()) {
    const std::optional<PipeEnd::Outcome> outcome = input.pipe.Finish();
    if (!outcome) return;
    if (outcome->failure != 0) {
      input.pipe.Close();
      return;
    }
    input.pending.erase(0, outcome->bytes);
  }
  if (input.pending.empty()) {
    std::vector<char> buffer(kPipeBufferSize);
    auto count = input.reader->Read(std::span(buffer));
    if (!count) {
      if (!Is(count.error(), ErrorCode::kEndOfInput)) input.failure = count.error();
      input.pipe.Close();
      return;
    }
    input.pending.assign(buffer.data(), *count);
  }
  if (input.pipe.StartWrite(input.pending) != 0) input.pipe.Close();
}

class ChildWait {
 public:
  ChildWait(Child child, std::vector<std::unique_ptr<OutputPump>> outputs,
            std::unique_ptr<InputPump> input)
      : child_(std::move(child)), outputs_(std::move(outputs)), input_(std::move(input)) {}

  // Waits for the child, reading its output until it exits and for a short
  // grace after; ends the child and its job when the context ends first.
  // Only the child's exit decides: the output is not waited for beyond the
  // grace.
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
      if (!Ended() && ::WaitForSingleObject(child_.process.get(), 0) == WAIT_OBJECT_0) Reap();
      for (const auto& output : outputs_) Serve(*output);
      if (input_) Serve(*input_);
      WaitOnce();
    }
    // What a child that exited left behind runs on, as it would elsewhere.
    if (child_.job.open()) SetKillOnClose(child_.job.get(), false);
    if (wait_failure_) return *wait_failure_;
    if (*exit_code_ != 0) return Error("exit status " + std::to_string(*exit_code_));
    for (const auto& output : outputs_) {
      if (output->failure) return *output->failure;
    }
    if (input_ && input_->failure) return *input_->failure;
    return Ok();
  }

 private:
  // Whether the wait for the child is over, with or without its status.
  bool Ended() const { return exit_code_ || wait_failure_; }

  bool AnyOutputOpen() const {
    return std::any_of(outputs_.begin(), outputs_.end(),
                       [](const auto& output) { return output->pipe.open(); });
  }

  void CloseOutputs() {
    for (const auto& output : outputs_) output->pipe.Close();
  }

  void Reap() {
    DWORD code = 0;
    if (::GetExitCodeProcess(child_.process.get(), &code)) {
      exit_code_ = code;
    } else {
      wait_failure_ = Error("wait: " + LastNativeError().Text);
    }
    // Nobody reads the child's input any more.
    if (input_) input_->pipe.Close();
  }

  // Ends the job even after the child itself has ended: what it started
  // may still hold the output pipe.
  void Kill() {
    if (child_.job.open() && ::TerminateJobObject(child_.job.get(), 1)) {
      ::WaitForSingleObject(child_.process.get(), INFINITE);
    } else if (!Ended()) {
      ::TerminateProcess(child_.process.get(), 1);
      ::WaitForSingleObject(child_.process.get(), INFINITE);
    }
  }

  // Until a pipe operation completes, the child exits or the interval ends.
  void WaitOnce() {
    std::vector<HANDLE> events;
    for (const auto& output : outputs_) {
      if (output->pipe.pending()) events.push_back(output->pipe.event());
    }
    if (input_ && input_->pipe.pending()) events.push_back(input_->pipe.event());
    if (!Ended()) events.push_back(child_.process.get());
    if (events.empty()) {
      ::Sleep(kPollIntervalMs);
      return;
    }
    if (::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE,
                                 kPollIntervalMs) == WAIT_FAILED) {
      // Without an event to wait on, the operations are still looked at.
      ::Sleep(kPollIntervalMs);
    }
  }

  Child child_;
  std::vector<std::unique_ptr<OutputPump>> outputs_;
  std::unique_ptr<InputPump> input_;
  std::optional<DWORD> exit_code_;
  std::optional<Error> wait_failure_;
};

class OsExecutor final : public CommandExecutor {
 public:
  Result<std::string> LookPath(std::string_view name) const override {
    return windows::FindExecutable(name);
  }

  Result<std::string> Output(const Context& ctx, std::string_view name,
                             const std::vector<std::string>& args) const override {
    VORLAN_TRY_ASSIGN(const std::string path, windows::FindExecutable(name));
    VORLAN_TRY(ctx.Err());
    VORLAN_TRY_ASSIGN(const Handle null_input, OpenNullDevice());
    // One pipe for both streams keeps the order in which they were written.
    VORLAN_TRY_ASSIGN(Pipe combined, MakePipe(Direction::kFromChild));
    VORLAN_TRY_ASSIGN(
        Child child,
        Spawn(path, args, {null_input.get(), combined.child.get(), combined.child.get()}));
    combined.child.Close();
    StringWriter output;
    std::vector<std::unique_ptr<OutputPump>> outputs;
    outputs.push_back(std::make_unique<OutputPump>(std::move(combined.ours), output));
    ChildWait wait(std::move(child), std::move(outputs), nullptr);
    VORLAN_TRY(wait.Wait(ctx));
    return output.str();
  }

  Status Run(const Context& ctx, std::string_view name, const std::vector<std::string>& args,
             Reader& in, Writer& out, Writer& err) const override {
    VORLAN_TRY_ASSIGN(const std::string path, windows::FindExecutable(name));
    VORLAN_TRY(ctx.Err());
    // Files go to the child as they are (a console stays a console), even
    // behind a writer that watches them: what the child writes there is its
    // own to check. Anything else is pumped through a pipe.
    Handle in_copy, out_copy, err_copy;
    Pipe in_pipe, out_pipe, err_pipe;
    ChildStdio stdio{};
    if (const auto* in_file = dynamic_cast<const OsFile*>(&in)) {
      VORLAN_TRY_ASSIGN(in_copy, InheritableCopy(*in_file, path));
      stdio.in = in_copy.get();
    } else {
      VORLAN_TRY_ASSIGN(in_pipe, MakePipe(Direction::kToChild));
      stdio.in = in_pipe.child.get();
    }
    if (const OsFile* file = HostFile(out)) {
      VORLAN_TRY_ASSIGN(out_copy, InheritableCopy(*file, path));
      stdio.out = out_copy.get();
    } else {
      VORLAN_TRY_ASSIGN(out_pipe, MakePipe(Direction::kFromChild));
      stdio.out = out_pipe.child.get();
    }
    if (const OsFile* file = HostFile(err)) {
      VORLAN_TRY_ASSIGN(err_copy, InheritableCopy(*file, path));
      stdio.err = err_copy.get();
    } else if (&err == &out) {
      // One writer for both keeps their order, as with a console.
      stdio.err = stdio.out;
    } else {
      VORLAN_TRY_ASSIGN(err_pipe, MakePipe(Direction::kFromChild));
      stdio.err = err_pipe.child.get();
    }
    VORLAN_TRY_ASSIGN(Child child, Spawn(path, args, stdio));
    // Only the child holds its ends now, so its exit ends the pipes.
    for (Handle* end :
         {&in_copy, &out_copy, &err_copy, &in_pipe.child, &out_pipe.child, &err_pipe.child}) {
      end->Close();
    }

    std::vector<std::unique_ptr<OutputPump>> outputs;
    if (out_pipe.ours.open()) {
      outputs.push_back(std::make_unique<OutputPump>(std::move(out_pipe.ours), out));
    }
    if (err_pipe.ours.open()) {
      outputs.push_back(std::make_unique<OutputPump>(std::move(err_pipe.ours), err));
    }
    std::unique_ptr<InputPump> input;
    if (in_pipe.ours.open()) input = std::make_unique<InputPump>(std::move(in_pipe.ours), in);
    ChildWait wait(std::move(child), std::move(outputs), std::move(input));
    return wait.Wait(ctx);
  }
};

}  // namespace

std::shared_ptr<const CommandExecutor> NewOsExecutor() {
  return std::make_shared<const OsExecutor>();
}

Result<ProcessId> StartDetached(const Context& ctx, std::string_view path,
                                const std::vector<std::string>& args, Writer& out, Writer& err) {
  VORLAN_TRY(ctx.Err());
  const std::string program(path);
  VORLAN_TRY_ASSIGN(const Handle null_device, OpenNullDevice());
  Handle out_copy, err_copy;
  if (const OsFile* file = HostFile(out)) {
    VORLAN_TRY_ASSIGN(out_copy, InheritableCopy(*file, program));
  }
  if (const OsFile* file = HostFile(err)) {
    VORLAN_TRY_ASSIGN(err_copy, InheritableCopy(*file, program));
  }
  VORLAN_TRY_ASSIGN(const Child child,
                    Spawn(program, args,
                          {null_device.get(), out_copy.open() ? out_copy.get() : null_device.get(),
                           err_copy.open() ? err_copy.get() : null_device.get()},
                          Session::kOwn));
  // Its handles close here: nothing waits for it or ends it.
  return ProcessId{child.id};
}

// A running program's file cannot be deleted: a shell of its own deletes
// it once the program has had a moment to exit. The shell and the program
// it waits with are the system's, and it runs in the system directory, so
// nothing in the working directory is found in their place. del given a
// directory would empty it, so only a file is handed over.
Status RemoveAfterExit(std::string_view path) {
  VORLAN_TRY_ASSIGN(const std::string system, SystemDirectory());
  VORLAN_TRY_ASSIGN(const std::string interpreter, CommandInterpreter());
  VORLAN_TRY_ASSIGN(
      std::wstring line,
      windows::DelayedRemovalCommandLine(
          interpreter, paths::Join(system, "ping.exe", paths::Style::kWindows), path));
  VORLAN_TRY_ASSIGN(const FileInfo info, HostFileSystem().Lstat(path));
  if (info.Type != FileType::kRegular) return NotRegularFileError(path);
  VORLAN_TRY_ASSIGN(const Handle null_device, OpenNullDevice());
  const HANDLE none = null_device.get();
  VORLAN_TRY(Spawn(interpreter, Launch{Widen(interpreter), std::move(line), Widen(system)},
                   {none, none, none}, Session::kHidden));
  return Ok();
}

}  // namespace vorlan::os
