// The release-signing key this build trusts.
#pragma once

#include <string>
#include <string_view>

namespace vorlan::selfupdate {

// The 32 bytes of the Ed25519 key that every manifest signature must verify
// against: the build's release key setting, decoded. Empty in a build that
// trusts no release, which verification then refuses.
std::string manifestPublicKey();

// The 32 bytes of a key written as 64 hexadecimal digits; empty for any
// other text, so that a bad key can only fail verification.
std::string decodeReleaseKey(std::string_view hex);

}  // namespace vorlan::selfupdate
