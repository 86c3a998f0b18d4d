// The option records the command line is parsed into.
#pragma once

#include <string>
#include <vector>

namespace vorlan::app {

// The empty braces let designated initializers leave fields out without a
// -Wmissing-field-initializers warning from g++ 12.
struct InstallOptions {
  std::string APIKeyFlag{};              // --api-key exactly as typed
  std::string Model{};                   // --model exactly as typed
  std::vector<std::string> PluginIDs{};  // every --plugin, in order
  bool Interactive = false;              // set only for an empty command line
  friend bool operator==(const InstallOptions&, const InstallOptions&) = default;
};

struct UpdateOptions {
  bool Self = false;
  friend bool operator==(const UpdateOptions&, const UpdateOptions&) = default;
};

struct RestoreOptions {
  bool Latest = false;
  friend bool operator==(const RestoreOptions&, const RestoreOptions&) = default;
};

struct UninstallOptions {
  bool Yes = false;
  friend bool operator==(const UninstallOptions&, const UninstallOptions&) = default;
};

// What the plugin command does, named after its command words; a zero
// record is the preset listing.
enum class PluginCommand {
  kCatalog,
  kInstallPreset,
  kList,
  kAdd,
  kRemove,
  kMarketplaceAdd,
  kMarketplaceList,
  kMarketplaceRemove,
  kMarketplaceUpgrade,
};

struct PluginOptions {
  PluginCommand Action = PluginCommand::kCatalog;
  std::string Preset{};
  std::string Source{};
  std::string Ref{};
  std::vector<std::string> Sparse{};
  std::string Selector{};
  std::string Marketplace{};
  bool Available = false;
  bool JSON = false;
  friend bool operator==(const PluginOptions&, const PluginOptions&) = default;
};

}  // namespace vorlan::app
