// The VORLAN_TEST_* environment hooks, read once where the real
// collaborators are built. Release builds ignore them.
#pragma once

#include <optional>
#include <string>

#include "app/dependencies.h"
#include "httpx/client.h"

namespace vorlan::app {

// The transport of every HTTPS client of a run: in test builds the trust
// anchors of VORLAN_TEST_CA_FILE and the comma-separated entries of
// VORLAN_TEST_CONNECT_TO, otherwise the system's defaults.
httpx::TransportSettings transportFromTestHooks(const EnvLookup& env);

// In test builds the release key of VORLAN_TEST_RELEASE_PUBLIC_KEY (64
// hexadecimal characters) as raw bytes; nullopt keeps the built-in key. A
// value that does not decode gives a key no manifest verifies with, never
// the built-in one.
std::optional<std::string> releasePublicKeyFromTestHooks(const EnvLookup& env);

}  // namespace vorlan::app
