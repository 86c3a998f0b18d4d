/*
 * Carries out one self-update replacement and later tells the user how it ended. Arguments become
 * a request, the request is normalized, a running status is written, the platform swap runs, and a
 * success or failed status takes the place of the running one. The status file beside the
 * executable is the link between the two halves: the helper writes it, and
 * ConsumeReplacementStatuses, given the executable's path, reads it, prints a message and deletes
 * it.
 */
#include "selfupdate/replacement/helper.h"

#include <optional>
#include <utility>

#include "base/clock.h"
#include "base/duration.h"
#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "os/file_system.h"
#include "selfupdate/replacement/leftovers.h"
#include "selfupdate/replacement/platform.h"
#include "selfupdate/replacement/status.h"
#include "selfupdate/replacement/steps.h"

namespace vorlan::selfupdate {
namespace {

// Prefix and suffix have to spell the name that replacementResultFileName builds; if they drift
// apart, result files are passed over and their outcome is not reported.
constexpr std::string_view kResultPrefix = ".vorlan-self-result-";
constexpr std::string_view kResultSuffix = ".json";

// The message that reports a finished replacement; none for one that is
// not finished.
std::optional<std::string> outcomeMessage(const ReplacementStatus& status) {
  if (status.State == kStatusSuccess) return "vorlan self-update completed\n";
  if (status.State == kStatusFailed) {
    // The file is anybody's to write: what it says reaches the terminal
    // only as text.
    return Sprintf("vorlan self-update failed: %s\n", text::EscapeControls(status.ErrorMessage));
  }
  return std::nullopt;
}

// The report of an update whose helper was killed, or never ran, and
// whose status stays as it was left.
constexpr std::string_view kInterruptedMessage =
    "vorlan self-update failed: it was interrupted before it finished\n";

bool isUnfinished(const ReplacementStatus& status) {
  return status.State == kStatusScheduled || status.State == kStatusRunning;
}

// A file that cannot be examined counts as not abandoned, so its status stays for a later run.
bool isAbandonedFile(const os::FileSystem& files, std::string_view path,
                     std::chrono::sys_seconds now) {
  const Result<os::FileInfo> info = files.Lstat(path);
  return info && isAbandoned(*info, now);
}

}  // namespace

// Splits at the first '=', so a value may hold more of them: "--target=/a=b" gives the key
// "target" and the value "/a=b". A repeated key keeps its last value. A missing key is no error
// here; its field stays empty or zero, which normalized refuses.
Result<ReplacementRequest> parseReplacementArgs(std::span<const std::string> args) {
  ReplacementRequest req;
  for (const std::string& arg : args) {
    if (!arg.starts_with("--")) return Errorf("invalid replacement argument %q", arg);
    const std::string_view rest = std::string_view(arg).substr(2);
    const std::size_t equals = rest.find('=');
    if (equals == std::string_view::npos) {
      return Errorf("replacement argument %q needs a value", arg);
    }
    const std::string_view key = rest.substr(0, equals);
    std::string value(rest.substr(equals + 1));
    if (key == "target") {
      req.TargetPath = std::move(value);
    } else if (key == "staged") {
      req.StagedPath = std::move(value);
    } else if (key == "helper") {
      req.HelperPath = std::move(value);
    } else if (key == "backup") {
      req.BackupPath = std::move(value);
    } else if (key == "result") {
      req.ResultPath = std::move(value);
    } else if (key == "token") {
      req.OperationToken = std::move(value);
    } else if (key == "retry") {
      VORLAN_TRY_ASSIGN(req.RetryDuration, ParseDuration(value));
    } else {
      return Errorf("unknown replacement argument %q", key);
    }
  }
  return req;
}

// The arguments start after the command word, which lacks the leading "--" and would be refused as
// invalid.
Status RunReplacementCommand(const Context& ctx, std::span<const std::string> args, Writer& out,
                             Writer& errOut) {
  VORLAN_TRY_ASSIGN(const ReplacementRequest req, parseReplacementArgs(args));
  return RunReplacement(ctx, req, out, errOut);
}

Status RunReplacement(const Context& ctx, const ReplacementRequest& request, Writer&, Writer&,
                      const ReplacementOptions& options) {
  const os::FileSystem& files = *options.Files;
  VORLAN_TRY_ASSIGN(const ReplacementRequest req, request.normalized(files));
  // Written before the swap touches the target, so a helper killed midway leaves "running" behind.
  // If this write fails, the operation stops with the executable unchanged.
  if (Status recorded = writeReplacementStatus(
          files, req.ResultPath, {std::string(kStatusRunning), "", req.OperationToken});
      !recorded) {
    return Errorf("write replacement status: %w", recorded.error());
  }
  if (Status replaced = platformReplace(ctx, req, options); !replaced) {
    // Recording and cleaning up are best effort, because the swap's own error is the one to
    // return. The backup is not removed here: after a failed restore it still holds the old
    // executable.
    std::ignore = writeReplacementStatus(
        files, req.ResultPath,
        {std::string(kStatusFailed), replaced.error().Message(), req.OperationToken});
    std::ignore = files.Remove(req.StagedPath);
    cleanupReplacementHelper(req.HelperPath);
    return replaced;
  }
  // Success is recorded before the backup goes. When the write fails, the helper and the backup
  // both stay and the file still says "running".
  if (Status recorded = writeReplacementStatus(
          files, req.ResultPath, {std::string(kStatusSuccess), "", req.OperationToken});
      !recorded) {
    return Errorf("write replacement result: %w", recorded.error());
  }
  cleanupReplacementHelper(req.HelperPath);
  std::ignore = files.Remove(req.BackupPath);
  return Ok();
}

// For a name of 57 characters the token is 57 - 20 - 5 = 32 long. The subtraction cannot wrap: the
// suffix starts with a dot, which the last five characters of the prefix lack, so the two cannot
// overlap in a shorter name.
bool replacementResultName(std::string_view path) {
  const std::string name = paths::Base(path);
  if (!name.starts_with(kResultPrefix) || !name.ends_with(kResultSuffix)) return false;
  return isOperationToken(std::string_view(name).substr(
      kResultPrefix.size(), name.size() - kResultPrefix.size() - kResultSuffix.size()));
}

void ConsumeReplacementStatuses(std::string_view executablePath, Writer& out) {
  const os::FileSystem& files = os::HostFileSystem();
  const std::string dir = paths::Dir(executablePath);
  Result<std::vector<std::string>> names = files.ReadDirNames(dir);
  if (!names) return;
  const std::chrono::sys_seconds now = Now().Instant;
  removeAbandonedFiles(files, dir, *names, now);
  for (const std::string& name : *names) {
    if (!replacementResultName(name)) continue;
    const std::string path = paths::Join(dir, name);
    Result<ReplacementStatus> status = readReplacementStatus(files, path);
    if (!status) continue;
    std::optional<std::string> message = outcomeMessage(*status);
    // An unfinished status is reported only once its file counts as abandoned, since until then
    // the helper may still be at work. A state that is none of the known ones gives no message and
    // the file stays.
    if (!message && isUnfinished(*status) && isAbandonedFile(files, path, now)) {
      message = kInterruptedMessage;
    }
    if (!message) continue;
    // A report that did not reach the user is kept for the next run.
    if (!out.Write(*message)) continue;
    std::ignore = files.Remove(path);
  }
}

}  // namespace vorlan::selfupdate
