// The shell a profile is written for.
#pragma once

namespace vorlan::profile {

// The shell the profile is written for: the file it lives in, how the key
// line assigns the variable, and what a byte-order mark in it means.
enum class ProfileFlavor { kPosixShell, kPowerShell };

}  // namespace vorlan::profile
