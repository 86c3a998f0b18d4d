#include "plugin/checks.h"

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "httpx/url.h"

namespace vorlan::plugin {
namespace {

Error emptySource() { return Error("plugin source must not be empty"); }
Error invalidSource() { return Error("plugin source contains a control character"); }
Error sparsePathInvalid() {
  return Error("plugin sparse path must be relative and must not contain a .. segment");
}

// Whether the authority of `url` (scheme "://" authority ...) holds user
// information with a password, even an empty one: the URL type keeps only
// the user name.
bool carriesPassword(std::string_view url) {
  // The URL must contain "://", which ValidateSource has made sure of.
  std::string_view rest = url.substr(url.find("://") + 3);
  // Cut to the authority first, so that an at sign or colon in the path or query does not count.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  const std::size_t at = rest.rfind('@');
  return at != std::string_view::npos && rest.substr(0, at).find(':') != std::string_view::npos;
}

}  // namespace

// Control characters are looked for before trimming, so one at either end is an error and is not
// quietly cut off. The result is never empty.
Result<std::string> normalize(std::string_view value, const Error& empty_err,
                              const Error& control_err) {
  if (text::ContainsControl(value)) return control_err;
  const std::string_view trimmed = text::TrimSpace(value);
  if (trimmed.empty()) return empty_err;
  return std::string(trimmed);
}

Result<std::string> ValidateSource(std::string_view value) {
  VORLAN_TRY_ASSIGN(std::string source, normalize(value, emptySource(), invalidSource()));
  // Text without "://", such as a local path or git@host:repo, is returned without the URL checks.
  if (source.find("://") != std::string::npos) {
    if (!httpx::ParseURL(source)) return Error("plugin source is not a valid URL");
    if (carriesPassword(source)) {
      return Error(
          "plugin source must not include a password; use an SSH agent or Git credential helper");
    }
  }
  return source;
}

Result<std::string> ValidateSparsePath(std::string_view value) {
  // Since normalize refuses empty text, front() below has a character to read.
  VORLAN_TRY_ASSIGN(
      std::string path,
      normalize(value, Error("plugin sparse path must not be empty"), sparsePathInvalid()));
  // A path from a root is no relative one, even where it names no drive
  // and so is not absolute either (Windows).
  if (paths::IsAbs(path) || paths::IsSeparator(path.front()) || hasParentSegment(path)) {
    return sparsePathInvalid();
  }
  return path;
}

Result<std::string> ValidateRef(std::string_view value) {
  return normalize(value, Error("plugin ref must not be empty"),
                   Error("plugin ref contains a control character"));
}

// Both slashes separate on every platform. Only a whole segment counts: a\..\b is found, a..b is
// not.
bool hasParentSegment(std::string_view value) {
  while (!value.empty()) {
    const std::size_t cut = value.find_first_of("/\\");
    if (value.substr(0, cut) == "..") return true;
    if (cut == std::string_view::npos) break;
    value.remove_prefix(cut + 1);
  }
  return false;
}

Status validateMarketplaceName(std::string_view name) {
  if (name.empty()) return Error("plugin marketplace contains a plugin with an empty name");
  if (text::TrimSpace(name).size() != name.size()) {
    return Errorf("plugin marketplace plugin %q has surrounding whitespace", name);
  }
  // A name is also an argument of the Codex CLI, which must never read it
  // as an option.
  if (name == "." || name == ".." || name.find_first_of("/\\") != std::string_view::npos ||
      name.starts_with('-')) {
    return Errorf("plugin marketplace plugin %q is not a safe path name", name);
  }
  if (text::ContainsControl(name)) {
    return Errorf("plugin marketplace plugin %q contains a control character", name);
  }
  return Ok();
}

// An empty path or URL counts as not given and is skipped. The trimmed results are dropped, so the
// source keeps its text as it came.
Status validatePluginSource(const PluginSource& source) {
  if (!source.Path.empty()) VORLAN_TRY(ValidateSparsePath(source.Path));
  if (!source.URL.empty()) VORLAN_TRY(ValidateSource(source.URL));
  if (text::ContainsControl(source.Ref) || text::ContainsControl(source.SHA)) {
    return invalidSource();
  }
  return Ok();
}

}  // namespace vorlan::plugin
