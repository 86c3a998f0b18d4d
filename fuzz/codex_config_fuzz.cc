// Codex's config.toml as a user may have left it, through a write, an
// inspection and a removal on a file (in memory). Whatever the bytes: a write
// selects the model, keeps the user's lines and, over valid TOML, leaves
// valid TOML; a refused change leaves the file as it was; a removal leaves
// no block, keeps the user's lines, loads when the old file loaded, and a
// second one changes nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include "codex/toml_document.h"

#include "base/clock.h"
#include "base/text.h"
#include "codex/config_lines.h"
#include "codex/config_writer.h"
#include "files/filestore.h"
#include "files/managed_block.h"
#include "fuzz/check.h"
#include "fuzz/scratch_dir.h"

using vorlan::codex::ConfigLine;
using vorlan::codex::ConfigWriter;
using vorlan::fuzz::Check;
using vorlan::fuzz::ScratchFileOrEmpty;
namespace codex = vorlan::codex;
namespace text = vorlan::text;

namespace {

bool IsToml(std::string_view content) {
  // toml++ is only safe on text like this; nothing else is valid TOML.
  if (!text::IsValidUTF8(content) ||
      codex::hasNonAsciiOutsideStrings(vorlan::files::SplitByteOrderMark(content).second)) {
    return false;
  }
  try {
    (void)toml::parse(content);
    return true;
  } catch (const toml::parse_error&) {
    return false;
  }
}

// Marker lines outside strings that are not one well-formed block: the
// remains of a damaged block, which keep any later block from counting.
bool HasStrayMarker(std::string_view content) {
  for (const ConfigLine& line :
       codex::configLines(vorlan::files::SplitByteOrderMark(content).second)) {
    const std::string_view trimmed = text::TrimSpace(line.Text);
    if (!line.Block && (trimmed == codex::kBlockBegin || trimmed == codex::kBlockEnd)) return true;
  }
  return false;
}

// `content` without carriage returns at the ends of its lines: the line
// rules may turn "\r\r\n" into one line feed.
std::string WithoutLineEndCRs(std::string_view content) {
  std::string result;
  for (std::string_view line : text::SplitLines(content)) {
    result.append(text::TrimRightChar(line, '\r')).push_back('\n');
  }
  return result;
}

// The texts of the user's lines in `content`, without line-end carriage
// returns. Headers of our two tables may be rewritten or dropped, blank
// lines may go.
std::vector<std::string> UserLineTexts(std::string_view content) {
  std::vector<std::string> texts;
  for (const ConfigLine& line :
       codex::userLines(vorlan::files::SplitByteOrderMark(content).second)) {
    if (line.Header || text::TrimSpace(line.Text).empty()) continue;
    texts.push_back(WithoutLineEndCRs(line.Text));
  }
  return texts;
}

// Every line of the user's before stands in `after`.
void CheckUserLinesSurvive(const std::vector<std::string>& user_lines, const std::string& after,
                           const char* what) {
  const std::string kept = WithoutLineEndCRs(after);
  for (const std::string& line : user_lines) Check(kept.find(line) != std::string::npos, what);
}

// What the harness knows of a file's content before an edit.
struct Before {
  explicit Before(std::string text)
      : Text(std::move(text)), Toml(IsToml(Text)), UserLines(UserLineTexts(Text)) {}
  std::string Text;
  bool Toml;
  std::vector<std::string> UserLines;
};

ConfigWriter FreshWriter(const std::string& content) {
  ConfigWriter writer(vorlan::files::FileStore(vorlan::fuzz::ScratchFileSystem(), vorlan::Now));
  writer.Home = vorlan::fuzz::FreshScratchDir();
  writer.APIBaseURL = "https://api.example.test";
  vorlan::fuzz::WriteScratchFile(writer.Path(), content);
  return writer;
}

void CheckRemoval(const ConfigWriter& writer, const Before& before) {
  const auto removed = writer.RemoveManaged();
  const std::string after = ScratchFileOrEmpty(writer.Path());
  if (!removed.Done) {
    Check(after == before.Text, "a refused removal leaves the file as it was");
    return;
  }
  const auto status = writer.Inspect();
  Check(status && !status->Managed, "what a removal leaves holds no managed block");
  Check(!before.Toml || IsToml(after), "a removal never makes a valid file invalid");
  CheckUserLinesSurvive(before.UserLines, after, "the user's lines survive a removal");
  const auto again = writer.RemoveManaged();
  Check(again.Done && !again.Value.Changed && ScratchFileOrEmpty(writer.Path()) == after,
        "a second removal changes nothing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Before content(std::string(reinterpret_cast<const char*>(data), size));

  // The user's file as it is, then after our write.
  CheckRemoval(FreshWriter(content.Text), content);

  const ConfigWriter writer = FreshWriter(content.Text);
  if (!writer.Write("gpt-6").Done) {
    Check(ScratchFileOrEmpty(writer.Path()) == content.Text,
          "a refused write leaves the file as it was");
    return 0;
  }
  const Before written(ScratchFileOrEmpty(writer.Path()));
  const std::string_view mark = vorlan::files::SplitByteOrderMark(content.Text).first;
  Check(written.Text.starts_with(mark), "a byte-order mark stays the first bytes");
  const auto status = writer.Inspect();
  Check(status && (status->Managed || HasStrayMarker(content.Text)),
        "what a write over undamaged content leaves holds the managed block");
  Check(status && status->Model == "gpt-6", "what a write leaves selects the model written");
  Check(!content.Toml || written.Toml, "a write never makes a valid file invalid");
  CheckUserLinesSurvive(content.UserLines, written.Text, "the user's lines survive a write");
  CheckRemoval(writer, written);
  return 0;
}
