// The role the workflows see Codex's config.toml writer through.
#pragma once

#include <string>

#include "base/error.h"
#include "base/outcome.h"
#include "files/backup_store.h"
#include "files/write_state.h"

namespace vorlan::codex {

// What Inspect reports about config.toml.
struct ConfigStatus {
  bool Exists = false;
  bool Managed = false;
  std::string BaseURL;
  std::string Model;
  std::string EnvKey;
  bool FeaturesOK = false;
  friend bool operator==(const ConfigStatus&, const ConfigStatus&) = default;
};

class CodexWriter {
 public:
  virtual ~CodexWriter() = default;
  virtual Result<ConfigStatus> Inspect() const = 0;
  virtual std::string Path() const = 0;
  virtual Outcome<files::RemovalResult> RemoveManaged() const = 0;
  // The path is returned also when the write fails.
  virtual Outcome<std::string> Write(const std::string& model) const = 0;
};

class CodexWriteStateWriter {
 public:
  virtual ~CodexWriteStateWriter() = default;
  virtual Outcome<files::WriteState> WriteWithBackupState(const std::string& model) const = 0;
};

// Lets install learn that the config guard would refuse a write before it
// writes the profile, so that a refused install changes no file.
class CodexWriteChecker {
 public:
  virtual ~CodexWriteChecker() = default;
  // The refusal that Write(model) would give now; failures to read the
  // file are left to the write.
  virtual Status CheckWrite(const std::string& model) const = 0;
};

}  // namespace vorlan::codex
