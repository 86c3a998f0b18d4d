// A private network for end-to-end tests whose peers must never reach the
// outside: this process moves into mount and network namespaces of its
// own, where only loopback exists.
#pragma once

#include <string>
#include <vector>

#include "base/error.h"

namespace vorlan::testing {

// Unshares the mount and network namespaces, brings loopback up, and
// bind-mounts over /etc/hosts a file that names `hosts` as 127.0.0.1 and
// over /etc/resolv.conf one whose resolver nobody serves, so that a
// lookup of any other name fails within a second. The files go into `dir`, which
// must outlive the process's use of them. Needs root and a single-threaded
// process: call it from main before anything starts a thread.
Status EnterPrivateNetwork(const std::string& dir, const std::vector<std::string>& hosts);

}  // namespace vorlan::testing
