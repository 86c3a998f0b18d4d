// The helper's command line: the input split at NUL bytes into the words
// after "__self-replace", parsed and then validated. The validation only
// looks at files, never changes them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "base/paths.h"
#include "fuzz/check.h"
#include "os/file_system.h"
#include "selfupdate/replacement/helper.h"

using vorlan::fuzz::Check;
using vorlan::selfupdate::ReplacementRequest;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  std::string current;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      // Moving leaves the string in a valid but unspecified state, so the clear is what makes the
      // next word start empty.
      args.push_back(std::move(current));
      current.clear();
    } else {
      current.push_back(static_cast<char>(data[i]));
    }
  }
  // The last word has no NUL behind it and is added here: "a\0b" gives "a" and "b", "a\0" gives
  // "a" and an empty word. An empty input gives no words at all, not one empty word.
  if (size > 0) args.push_back(std::move(current));

  const auto req = vorlan::selfupdate::parseReplacementArgs(args);
  if (!req) return 0;
  const std::vector<std::string> line = req->commandArgs();
  // The parser takes what follows "__self-replace", so the first word of the written line is
  // dropped before it is read back.
  const auto again = vorlan::selfupdate::parseReplacementArgs(std::span(line).subspan(1));
  Check(again && *again == *req, "a request's command line reads back as the same request");

  const auto normalized = req->normalized(vorlan::os::HostFileSystem());
  if (!normalized) return 0;
  const auto twice = normalized->normalized(vorlan::os::HostFileSystem());
  Check(twice && *twice == *normalized, "a normalized request stays as it is");
  // Taken from the normalized target, so both sides of the comparison below are in the same form.
  const std::string dir = vorlan::paths::Dir(normalized->TargetPath);
  for (const std::string* path : {&normalized->StagedPath, &normalized->HelperPath,
                                  &normalized->BackupPath, &normalized->ResultPath}) {
    Check(vorlan::paths::Dir(*path) == dir, "every file lies beside the target");
  }
  return 0;
}
