// Every question a workflow asks goes through this role.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"
#include "files/backup_store.h"
#include "plugin/preset.h"

namespace vorlan::ui {

// The answer to the plugin-action question.
enum class PluginAction { kSkip, kInstall, kUninstall };

// "skip", "install", "uninstall".
const char* PluginActionName(PluginAction action);

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual Result<bool> Confirm(const std::string& label) = 0;
  virtual Result<std::string> ReadLine(const std::string& label) = 0;
  virtual Result<std::string> ReadSecret(const std::string& label) = 0;
  virtual Result<files::Backup> SelectBackup(const std::string& label,
                                             const std::vector<files::Backup>& backups) = 0;
  virtual Result<std::string> SelectModel(const std::string& label,
                                          const std::vector<std::string>& models) = 0;
  virtual Result<PluginAction> SelectPluginAction(const std::string& label) = 0;
  // The IDs of the chosen presets.
  virtual Result<std::vector<std::string>> SelectPlugins(
      const std::string& label, const std::vector<plugin::Preset>& presets) = 0;
};

}  // namespace vorlan::ui
