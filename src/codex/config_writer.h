// The writer of Codex's config.toml: a managed block at the top that
// selects the Mirap provider and model, the provider table, and two
// feature flags, with everything else in the file kept in place. No
// change is put in place that toml++ does not read back as meant.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/outcome.h"
#include "codex/codex_writer.h"
#include "files/backup_store.h"
#include "files/filestore.h"
#include "files/write_state.h"

namespace vorlan::codex {

class ConfigWriter final : public CodexWriter,
                           public CodexWriteStateWriter,
                           public CodexWriteChecker {
 public:
  explicit ConfigWriter(files::FileStore store) : Store(std::move(store)) {}

  // Codex's home directory.
  std::string Home;
  // The service origin; kServiceAPIOrigin when empty.
  std::string APIBaseURL;
  files::FileStore Store;

  std::string Path() const override;
  Outcome<files::WriteState> WriteWithBackupState(const std::string& model) const override;
  Outcome<std::string> Write(const std::string& model) const override;
  Status CheckWrite(const std::string& model) const override;
  Result<ConfigStatus> Inspect() const override;
  Outcome<files::RemovalResult> RemoveManaged() const override;

 private:
  // What the file at `path`, holding `content`, becomes when `model` is
  // written; refused as checkConfigChange refuses it.
  Result<std::string> updatedContent(std::string_view path, std::string_view content,
                                     const std::string& model) const;
};

Status ValidateModel(std::string_view model);

// `content` (without a byte-order mark) without our block, keys and
// feature lines; the feature lines are put back where the user's feature
// table is: under its header, or beside the user's dotted keys into it.
// Returns the text without trailing line feeds and whether that table
// exists.
std::pair<std::string, bool> normalize(std::string_view content);

// `base` with the provider table's managed lines directly under its
// header (or beside the user's dotted keys into it), the table appended
// when missing.
std::string ensureProvider(std::string_view base, std::string_view base_url);

}  // namespace vorlan::codex
