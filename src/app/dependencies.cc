#include "app/dependencies.h"

#include <chrono>
#include <memory>
#include <string>

#include "app/default_dependencies.h"
#include "catalog/client.h"
#include "codex/config_writer.h"
#include "files/filestore.h"
#include "os/host.h"
#include "profile/profile.h"
#include "ui/terminal.h"
#include "vorlan/build_settings.h"

namespace vorlan::app {

Dependencies dependenciesFor(std::string_view home, const EnvLookup& env, os::OsFile* in,
                             Writer* out, Writer* err) {
  const std::string user_home = home.empty() ? std::string(".") : std::string(home);
  if (in == nullptr) in = &os::OsFile::Stdin();
  Writer& output = OrDiscard(out);
  const std::string codex_home = profile::ResolveCodexHome(user_home, env("CODEX_HOME"));

  Dependencies deps;
  httpx::Client catalog_http;
  catalog_http.Timeout = std::chrono::seconds(15);
  deps.Catalog = std::make_shared<catalog::Client>(catalog::NewClient(std::move(catalog_http)));

  auto profile = std::make_shared<profile::DefaultProfileWriter>();
  profile->Home = user_home;
  profile->GOOS = std::string(os::OperatingSystem());
  profile->Shell = env("SHELL");
  profile->ZDOTDIR = env("ZDOTDIR");
  deps.Profile = std::move(profile);

  auto codex = std::make_shared<codex::Writer>();
  codex->Home = codex_home;
  codex->APIBaseURL = settings::kServiceAPIOrigin;
  deps.Codex = std::move(codex);

  deps.Prompt = ui::NewTerminal(in, &output);
  deps.Env = env;
  deps.In = in;
  deps.Out = &output;
  deps.Err = &OrDiscard(err);
  deps.Files = std::make_shared<files::FileStore>();
  return deps;
}

Dependencies NewDefaultDependencies(os::OsFile* in, Writer* out, Writer* err) {
  return dependenciesFor(os::HomeDirectory(), os::GetEnv, in, out, err);
}

}  // namespace vorlan::app
