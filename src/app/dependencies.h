// The record of collaborators every workflow receives; any of them may be
// absent (null).
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "app/runtime.h"
#include "base/io.h"
#include "catalog/model_catalog.h"
#include "codex/codex_writer.h"
#include "files/backup_store.h"
#include "os/os_file.h"
#include "plugin/marketplace_registry.h"
#include "profile/profile_writer.h"
#include "selfupdate/client.h"
#include "ui/prompter.h"

namespace vorlan::app {

using EnvLookup = std::function<std::string(std::string_view)>;

struct Dependencies {
  std::shared_ptr<const catalog::ModelCatalog> Catalog;
  std::shared_ptr<const plugin::MarketplaceRegistry> PluginRegistry;
  app::Runtime Runtime;
  std::shared_ptr<const profile::ProfileWriter> Profile;
  std::shared_ptr<const codex::CodexWriter> Codex;
  std::shared_ptr<const selfupdate::SelfUpdater> SelfUpdater;
  std::string Version;
  std::shared_ptr<ui::Prompter> Prompt;
  EnvLookup Env;
  Reader* In = nullptr;   // standard input handed to child processes
  Writer* Out = nullptr;  // progress and report output
  Writer* Err = nullptr;  // notices and child error output
  std::shared_ptr<const files::BackupStore> Files;
};

// The collaborators of a real run. `in`, `out` and `err` must outlive the
// record; absent ones become the process's standard input and discarding
// writers. Nothing is opened or contacted while building.
Dependencies NewDefaultDependencies(os::OsFile* in, Writer* out, Writer* err);

}  // namespace vorlan::app
