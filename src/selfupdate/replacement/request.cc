/*
 * Defines the rules a replacement request must meet before files are moved. normalized works on a
 * copy and goes from the cheap checks to those that read the disk: paths, token, retry duration,
 * names, then the files themselves. Tables of roles drive the path checks, so one loop serves
 * several fields. commandArgs writes the request as the flags that parseReplacementArgs reads
 * back.
 */
#include "selfupdate/replacement/request.h"

#include <algorithm>
#include <array>

#include "base/format.h"
#include "base/paths.h"
#include "crypto/hex.h"
#include "crypto/random.h"

namespace vorlan::selfupdate {
namespace {

// Each byte becomes two hexadecimal digits, so a token has 32 characters.
constexpr std::size_t kTokenBytes = 16;

// Ties a field of the request to the word used for it in error messages. The member pointer lets a
// loop reach the field as req.*role.path.
struct Role {
  std::string_view name;
  std::string ReplacementRequest::*path;
  // The file name the role must have for a token; null for target and
  // staged, whose names the caller chooses.
  std::string (*nameFor)(std::string_view token);
};

constexpr Role kTarget{"target", &ReplacementRequest::TargetPath, nullptr};
constexpr Role kStaged{"staged", &ReplacementRequest::StagedPath, nullptr};
constexpr Role kHelper{"helper", &ReplacementRequest::HelperPath, replacementHelperName};
constexpr Role kBackup{"backup", &ReplacementRequest::BackupPath, replacementBackupName};
constexpr Role kResult{"result", &ReplacementRequest::ResultPath, replacementResultFileName};

constexpr std::array<Role, 5> kAllRoles{kTarget, kStaged, kHelper, kBackup, kResult};
constexpr std::array<Role, 4> kBesideTarget{kStaged, kHelper, kBackup, kResult};
// Only roles with a nameFor function belong here, because checkNames calls it without a null
// check.
constexpr std::array<Role, 3> kTokenNamed{kHelper, kBackup, kResult};

// Cleans the paths in place, so that checkNames can compare directories as plain strings. It stops
// at the first bad path.
Status checkPathsAbsolute(ReplacementRequest& req) {
  for (const Role& role : kAllRoles) {
    std::string& path = req.*role.path;
    if (path.empty()) return Errorf("replacement %s path is required", role.name);
    if (!paths::IsAbs(path)) return Errorf("replacement %s path must be absolute", role.name);
    // An absolute path is its own absolute form, and cleaning keeps it so.
    path = paths::Clean(path);
  }
  return Ok();
}

// The swap renames the staged file and the backup onto the target, and a rename cannot cross file
// systems, hence the shared directory. The token in the names keeps a request from naming another
// operation's files.
Status checkNames(const ReplacementRequest& req) {
  const std::string targetDir = paths::Dir(req.TargetPath);
  for (const Role& role : kBesideTarget) {
    if (paths::Dir(req.*role.path) != targetDir) {
      return Errorf("replacement %s path must share target directory", role.name);
    }
  }
  for (const Role& role : kTokenNamed) {
    if (paths::Base(req.*role.path) != role.nameFor(req.OperationToken)) {
      return Errorf("replacement %s path does not match operation token", role.name);
    }
  }
  return Ok();
}

// What lies at the paths now: the staged file and the target must be
// regular files in a writable directory, and the operation's own files
// regular files where they exist, so that the swap works on no planted link.
Status checkFiles(const os::FileSystem& files, const ReplacementRequest& req) {
  Result<os::FileInfo> staged = files.Lstat(req.StagedPath);
  if (!staged) return Errorf("stat staged file: %w", staged.error());
  if (staged->Type != os::FileType::kRegular) return Error("staged file is not regular");

  Result<os::FileInfo> dir = files.Lstat(paths::Dir(req.TargetPath));
  if (!dir) return Errorf("stat target directory: %w", dir.error());
  if (dir->Type != os::FileType::kDirectory) {
    return Error("target directory is not a regular directory");
  }
  // Asks only whether some write bit is set: 0555 & 0222 is 0 and is refused, while 0755 & 0222 is
  // 0200 and passes.
  if ((dir->Permissions & 0222) == 0) return Error("target directory is not writable");

  Result<os::FileInfo> target = files.Lstat(req.TargetPath);
  if (!target) return Errorf("stat target file: %w", target.error());
  if (target->Type != os::FileType::kRegular) return Error("target file is not regular");

  for (const Role& role : kTokenNamed) {
    Result<std::optional<os::FileInfo>> info = os::LstatIfExists(files, req.*role.path);
    if (!info) return Errorf("stat replacement %s path: %w", role.name, info.error());
    // An empty optional means nothing lies at the path, which is fine; only an existing entry of
    // another type is refused.
    if (*info && (*info)->Type != os::FileType::kRegular) {
      return Errorf("replacement %s path is not a regular file", role.name);
    }
  }
  return Ok();
}

}  // namespace

std::string replacementHelperName(std::string_view token) {
  return ".vorlan-self-replace-" + std::string(token);
}

std::string replacementBackupName(std::string_view token) {
  return ".vorlan-self-backup-" + std::string(token);
}

// The prefix and suffix constants in helper.cc repeat this pattern and must change together with
// it.
std::string replacementResultFileName(std::string_view token) {
  return ".vorlan-self-result-" + std::string(token) + ".json";
}

// Upper-case digits are refused. As slashes and dots are refused too, a name built from a valid
// token stays a single path component.
bool isOperationToken(std::string_view token) {
  return token.size() == 2 * kTokenBytes && std::all_of(token.begin(), token.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

Result<std::string> randomOperationToken() {
  std::array<char, kTokenBytes> bytes;
  VORLAN_TRY(crypto::FillRandom(bytes));
  // The length is passed explicitly because a random byte may be zero, which would cut a C string
  // short.
  return crypto::EncodeHex(std::string_view(bytes.data(), bytes.size()));
}

Result<ReplacementRequest> ReplacementRequest::normalized(const os::FileSystem& files) const {
  ReplacementRequest req = *this;
  VORLAN_TRY(checkPathsAbsolute(req));
  // Comes before checkNames, which builds the expected file names from the token.
  if (!isOperationToken(req.OperationToken)) {
    return Error("replacement operation token is invalid");
  }
  // The default of zero is refused, so a caller has to set a duration; exactly 120 seconds is
  // still accepted.
  if (req.RetryDuration < Duration(1) || req.RetryDuration > kMaxRetryDuration) {
    return Error("replacement retry duration is out of bounds");
  }
  VORLAN_TRY(checkNames(req));
  VORLAN_TRY(checkFiles(files, req));
  return req;
}

// The command word comes first and has to be dropped before parsing. Each flag and its value form
// one argument, so a path with spaces needs no quoting.
std::vector<std::string> ReplacementRequest::commandArgs() const {
  return {
      std::string(kReplacementCommand), "--target=" + TargetPath,
      "--staged=" + StagedPath,         "--helper=" + HelperPath,
      "--backup=" + BackupPath,         "--result=" + ResultPath,
      "--token=" + OperationToken,      "--retry=" + FormatDuration(RetryDuration),
  };
}

}  // namespace vorlan::selfupdate
