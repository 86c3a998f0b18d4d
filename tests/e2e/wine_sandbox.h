// One Windows end-to-end test's world: the Windows build's vorlan.exe run
// under wine, in a prefix of the tests' own under the build tree, with
// USERPROFILE, HOME and PATH pointed into a throw-away directory, stand-ins
// for node, npm and codex as .cmd files, and the loopback services reached
// through a CONNECT proxy whose CA the prefix trusts.
//
// Wine gives a program it starts from Linux the USERPROFILE and PATH of its
// prefix whatever the environment says, so vorlan.exe is started through
// vorlan-wine-launch, a Windows program that sets them as a Windows parent
// would.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/connect_proxy.h"
#include "tests/support/https_server.h"
#include "tests/support/pty_harness.h"
#include "tests/support/run_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_ca.h"

namespace vorlan::test_support {

// The Windows build's programs; WindowsBuildDir() comes from the CMake
// setting VORLAN_WINDOWS_BUILD_DIR.
std::string WindowsBuildDir();
std::string WindowsVorlan();
std::string WindowsNextVorlan();

// Why the tests cannot run here (the Windows build or wine is missing), or
// "" when they can.
std::string WineUnavailable();

#define VORLAN_REQUIRE_WINE()                                                                    \
  if (const std::string missing = ::vorlan::test_support::WineUnavailable(); !missing.empty()) { \
    GTEST_SKIP() << missing;                                                                     \
  }

// The Windows name of an absolute Linux path: wine maps the Linux root to
// drive Z:.
std::string WinePath(std::string_view linux_path);

// The model catalog, the Git host of the plugin mirror and, when given a
// release directory, the release server, on one loopback HTTPS server under
// the built-in host names, behind a CONNECT proxy that Windows reaches.
class WineServices {
 public:
  WineServices(std::string key, std::vector<std::string> models, std::string release_dir = "");
  // The VORLAN_TEST_CONNECT_TO value that sends the built-in origins
  // through the proxy.
  std::string ConnectTo() const;

 private:
  std::unique_ptr<HttpsServer> server_;
  std::unique_ptr<ConnectProxy> proxy_;
};

class WineSandbox {
 public:
  WineSandbox();

  // Linux paths, and the Windows ones vorlan.exe prints.
  std::string Home() const { return root_.Join("home"); }
  std::string WinHome() const { return WinePath(Home()); }
  std::string Profile() const {
    return Home() + "/Documents/PowerShell/Microsoft.PowerShell_profile.ps1";
  }
  std::string WindowsPowerShellProfile() const {
    return Home() + "/Documents/WindowsPowerShell/Microsoft.PowerShell_profile.ps1";
  }
  std::string CodexHome() const { return Home() + "/.codex"; }
  std::string Config() const { return CodexHome() + "/config.toml"; }
  // First on the program's PATH, before the system's own directories.
  std::string FakeBinDir() const { return root_.Join("bin"); }
  std::string Join(const std::string& relative) const { return root_.Join(relative); }

  // Writes `name`.cmd into FakeBinDir() from `lines`, with the line ends
  // cmd.exe expects.
  void WriteTool(const std::string& name, const std::vector<std::string>& lines) const;
  // node.cmd and npm.cmd that answer as a current Node.js would, and a
  // codex.cmd that appends each command line it gets to CodexCalls() and
  // answers the installer's questions: a version, plugin support and no
  // installed plugins. `codex_prologue` runs first in codex.cmd.
  void WriteFakeTools(const std::vector<std::string>& codex_prologue = {}) const;
  std::string CodexCalls() const;

  void UseServices(const WineServices& services);
  // Text that must never appear in anything vorlan prints.
  void AddSecret(std::string secret) { secrets_.push_back(std::move(secret)); }

  // The Linux environment of wine, with `extra` ("NAME=value") added; each
  // "VORLAN_WINE_SET_NAME=value" becomes NAME for the Windows program.
  std::vector<std::string> Env(const std::vector<std::string>& extra = {}) const;

  // Runs the Windows program at the Linux path `program` with `args`, in
  // HOME.
  ProcessResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                           const std::string& stdin_text = "",
                           const std::vector<std::string>& extra = {}) const;
  // vorlan.exe.
  ProcessResult Run(const std::vector<std::string>& args, const std::string& stdin_text = "",
                    const std::vector<std::string>& extra = {}) const;
  // A Windows program on a pseudo-terminal, of which wine makes its console.
  std::unique_ptr<PtySession> Spawn(const std::string& program,
                                    const std::vector<std::string>& args,
                                    const std::vector<std::string>& extra = {}) const;
  // Types `keys` on the console of the program Spawn started, as characters
  // put straight into its input: how an arrow key's escape sequence, which
  // wine makes no characters of when a terminal sends it, reaches the
  // program as it would on Windows.
  void TypeOnConsole(std::string_view keys) const;

  // Fails the test when `text` holds one of the secrets.
  void ExpectNoSecret(const std::string& text, const std::string& where) const;

 private:
  std::string KeysFile() const { return root_.Join("console-keys"); }
  std::vector<std::string> WineCommand(const std::string& program,
                                       const std::vector<std::string>& args) const;

  TempDir root_;
  std::vector<std::string> services_env_;
  std::vector<std::string> secrets_;
};

// The managed PowerShell profile that a fresh USERPROFILE gets for `key`
// (written as typed inside single quotes).
std::string FreshPowerShellProfile(const std::string& quoted_key);

}  // namespace vorlan::test_support
