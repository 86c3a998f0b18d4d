/*
 * Turns test-only environment variables into transport settings and a release key; with kTestHooks
 * off, the variables are not even read.
 */
#include "app/test_hooks.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "selfupdate/release/keys.h"
#include "vorlan/build_settings.h"

namespace vorlan::app {
namespace {

// Splits at commas and drops empty items, so "a,,b," adds a and b. Items are copied, so list may
// view a temporary.
void appendList(std::vector<std::string>& out, std::string_view list) {
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    if (!item.empty()) out.emplace_back(item);
    // Needed for the last item: npos + 1 wraps to 0, which would remove nothing and loop forever.
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
}

}  // namespace

httpx::TransportSettings transportFromTestHooks(const EnvLookup& env) {
  httpx::TransportSettings transport;
  if constexpr (settings::kTestHooks) {
    if (std::string ca_file = env("VORLAN_TEST_CA_FILE"); !ca_file.empty()) {
      transport.ExtraCAFiles.push_back(std::move(ca_file));
    }
    appendList(transport.ConnectTo, env("VORLAN_TEST_CONNECT_TO"));
  }
  return transport;
}

std::optional<std::string> releasePublicKeyFromTestHooks(const EnvLookup& env) {
  if constexpr (settings::kTestHooks) {
    const std::string hex = env("VORLAN_TEST_RELEASE_PUBLIC_KEY");
    if (!hex.empty()) return selfupdate::decodeReleaseKey(hex);
  }
  return std::nullopt;
}

}  // namespace vorlan::app
