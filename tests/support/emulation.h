// Whether the tests run under an emulator: cmake/qemu-run names the one it
// starts them with in VORLAN_EMULATOR. A few things an emulator does its
// own way; the tests that depend on them skip there and say why.
#pragma once

#include <cstdlib>
#include <string>

namespace vorlan::test_support {

// The emulator, or empty when the tests run natively.
inline std::string Emulator() {
  const char* name = std::getenv("VORLAN_EMULATOR");
  return name != nullptr ? name : "";
}

// Why a spawn is not seen as natively here, or empty natively: qemu-user
// runs posix_spawn as a plain fork, which returns before the child has
// taken its own session or exec'd, so a failed exec shows as exit status
// 127 of a child that did start, and the child can still be hit by what
// is sent to its parent's process group.
inline std::string SpawnIsAPlainFork() {
  const std::string emulator = Emulator();
  if (emulator.empty()) return "";
  return emulator + " runs posix_spawn as a plain fork, which returns before the child is set up";
}

// Why a time limit of a few hundred milliseconds is too tight for a TLS
// exchange here, or empty natively.
inline std::string TightTimeLimitsUnmet() {
  const std::string emulator = Emulator();
  if (emulator.empty()) return "";
  return "a TLS exchange under " + emulator + " can take longer than the test's time limit";
}

}  // namespace vorlan::test_support
