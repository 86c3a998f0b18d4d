/*
 * Builds the record of collaborators for a run from a home directory, an operating system name and
 * an environment lookup. The home and CODEX_HOME are settled first, then the transport and the
 * file store, because the later parts are built from these. The three HTTP clients start from the
 * same transport settings but have their own time limits. Version is left empty here for the
 * caller to set.
 */
#include "app/dependencies.h"

#include <memory>
#include <string>

#include "app/default_dependencies.h"
#include "app/test_hooks.h"
#include "base/clock.h"
#include "catalog/client.h"
#include "codex/config_writer.h"
#include "files/filestore.h"
#include "os/file_system.h"
#include "os/host.h"
#include "os/process.h"
#include "plugin/mirror_registry.h"
#include "profile/profile.h"
#include "selfupdate/client.h"
#include "selfupdate/replacement/handoff.h"
#include "ui/terminal.h"
#include "vorlan/build_settings.h"

namespace vorlan::app {
namespace {

// Shorter than the registry's own limit: the mirror is asked on the way
// through an install.
constexpr std::chrono::seconds kPluginRegistryTimeout{15};
// Covers every exchange of a self-update, the whole artifact included.
constexpr std::chrono::seconds kSelfUpdateTimeout{30};

}  // namespace

Dependencies dependenciesFor(std::string_view home, std::string_view goos, const EnvLookup& env,
                             os::OsFile* in, Writer* out, Writer* err) {
  // With no known home, paths are built from the current directory.
  const std::string user_home = home.empty() ? std::string(".") : std::string(home);
  if (in == nullptr) in = &os::OsFile::Stdin();
  Writer& output = OrDiscard(out);
  // Resolved once so that the plugin mirror and the config writer work under the same directory; a
  // relative CODEX_HOME is taken from the user's home.
  const std::string codex_home = profile::ResolveCodexHome(user_home, env("CODEX_HOME"));
  // Passed to all three clients, so a test hook that redirects connections covers the catalog, the
  // plugin mirror and the self-update alike.
  const httpx::TransportSettings transport = transportFromTestHooks(env);
  const files::FileStore store(os::HostFileSystem(), Now);

  Dependencies deps;
  httpx::Client catalog_http;
  catalog_http.Transport = transport;
  catalog_http.Timeout = catalog::kRequestTimeout;
  deps.Catalog = std::make_shared<catalog::Client>(catalog::NewClient(std::move(catalog_http)));

  httpx::Client plugin_http;
  plugin_http.Transport = transport;
  plugin_http.Timeout = kPluginRegistryTimeout;
  deps.PluginRegistry = std::make_shared<plugin::MirrorRegistry>(
      plugin::NewMirrorRegistry(codex_home, std::move(plugin_http)));

  deps.Runtime.Exec = os::NewOsExecutor();

  // Filled in through a pointer to the concrete type; once moved into the record it is reachable
  // only as a const interface.
  auto profile = std::make_shared<profile::DefaultProfileWriter>(store);
  profile->Home = user_home;
  profile->Flavor =
      goos == "windows" ? profile::ProfileFlavor::kPowerShell : profile::ProfileFlavor::kPosixShell;
  profile->Shell = env("SHELL");
  profile->ZDOTDIR = env("ZDOTDIR");
  deps.Profile = std::move(profile);

  auto codex = std::make_shared<codex::ConfigWriter>(store);
  codex->Home = codex_home;
  codex->APIBaseURL = settings::kServiceAPIOrigin;
  deps.Codex = std::move(codex);

  httpx::Client update_http;
  update_http.Transport = transport;
  update_http.Timeout = kSelfUpdateTimeout;
  auto updater = std::make_shared<selfupdate::Client>(selfupdate::NewClient(
      std::move(update_http), std::make_shared<selfupdate::ReplacementScheduler>(),
      selfupdate::hostExecutablePath));
  // No value keeps the key that NewClient set. A hook value that cannot be decoded still arrives
  // as a value and replaces that key, so a mistyped test key does not fall back to the built-in
  // one.
  if (std::optional<std::string> key = releasePublicKeyFromTestHooks(env)) {
    updater->PublicKey = std::move(*key);
  }
  deps.SelfUpdater = std::move(updater);

  // Given the output after its null check, so prompts and reports go to the same writer.
  deps.Prompt = ui::NewTerminal(in, &output);
  deps.Env = env;
  deps.In = in;
  deps.Out = &output;
  deps.Err = &OrDiscard(err);
  deps.Files = std::make_shared<files::FileStore>(store);
  return deps;
}

Dependencies NewDefaultDependencies(os::OsFile* in, Writer* out, Writer* err) {
  return dependenciesFor(os::HomeDirectory(), os::OperatingSystem(), os::GetEnv, in, out, err);
}

}  // namespace vorlan::app
