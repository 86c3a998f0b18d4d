// The manifest reader of install.sh, an awk program, against the update
// client's: a manifest the script takes, the client takes with the same
// artifact, and one the client takes the script takes too, unless it holds
// what the script refuses on purpose (anything but printable ASCII, escaped
// or not). mawk and busybox's awk, where it is installed, must agree.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/io.h"
#include "fuzz/check.h"
#include "fuzz/scratch_dir.h"
#include "os/process.h"
#include "selfupdate/manifest.h"

namespace {

using namespace vorlan;
using fuzz::Check;

constexpr std::string_view kPlatform = "linux-amd64";

// The text between `begin` and `end` in `text`, which must hold both.
std::string between(const std::string& text, std::string_view begin, std::string_view end) {
  const std::size_t start = text.find(begin);
  Check(start != std::string::npos, "install.sh.in holds the part the harness reads");
  const std::size_t stop = text.find(end, start + begin.size());
  Check(stop != std::string::npos, "install.sh.in holds the part the harness reads");
  return text.substr(start + begin.size(), stop - start - begin.size());
}

struct Reader {
  std::string program;  // the awk program
  std::string table;    // its table of platform keys and file names
};

const Reader& ScriptReader() {
  static const Reader reader = [] {
    std::ifstream file(VORLAN_INSTALL_SCRIPT_TEMPLATE);
    std::stringstream text;
    text << file.rdbuf();
    const std::string script = text.str();
    std::string table = between(script, "artifact_table=\"", "\"");
    for (std::size_t at; (at = table.find("\\\n")) != std::string::npos;) table.erase(at, 2);
    return Reader{"\n" + between(script, "manifest_reader='\n", "\n}'\n") + "\n}\n", table};
  }();
  return reader;
}

// What the script's check of bytes lets through to awk.
bool printableASCII(std::string_view text) {
  for (const char c : text) {
    if (c != '\t' && c != '\n' && c != '\r' && (c < ' ' || c > '~')) return false;
  }
  return true;
}

// The line `awk` prints for the manifest at `path` when it takes it; empty
// when it refuses it.
std::string RunReader(const std::vector<std::string>& awk, const std::string& path) {
  const Reader& reader = ScriptReader();
  std::vector<std::string> args(awk.begin() + 1, awk.end());
  args.insert(args.end(), {"-v", "platform=" + std::string(kPlatform), "-v",
                           "table=" + reader.table, reader.program, path});
  StringReader in("");
  StringWriter out;
  StringWriter err;
  const Status run =
      os::NewOsExecutor()->Run(Context::Background(), awk.front(), args, in, out, err);
  Check(err.str().empty(), "the reader writes nothing to standard error");
  Check(!out.str().empty() && out.str().find('\n') == out.str().size() - 1,
        "the reader prints one line");
  if (run) return out.str();
  Check(run.error().Message() == "exit status 1", "the reader exits 0 or 1");
  return "";
}

bool busyboxInstalled() {
  static const bool installed = os::NewOsExecutor()->LookPath("busybox").has_value();
  return installed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (!printableASCII(input)) return 0;
  const std::string path = fuzz::FreshScratchDir() + "/latest.json";
  fuzz::WriteScratchFile(path, input);
  const std::string taken = RunReader({"awk"}, path);
  if (busyboxInstalled()) {
    Check(RunReader({"busybox", "awk"}, path) == taken, "mawk and busybox's awk agree");
  }

  const Result<selfupdate::Manifest> manifest = selfupdate::ParseManifest(input);
  if (!taken.empty()) {
    Check(manifest.has_value(), "a manifest the script takes, the client takes");
    const selfupdate::Artifact& artifact = manifest->Artifacts.at(std::string(kPlatform));
    Check(taken == manifest->Version + " " + artifact.File + " " + artifact.SHA256 + " " +
                       std::to_string(artifact.Size) + "\n",
          "the script reads the client's version and artifact");
  } else if (manifest && input.find("\\u") == std::string_view::npos) {
    Check(false, "a manifest the client takes, the script takes");
  }
  return 0;
}
