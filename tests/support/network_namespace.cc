#include "tests/support/network_namespace.h"

#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "base/format.h"
#include "base/paths.h"
#include "base/text.h"
#include "tests/support/temp_dir.h"

namespace vorlan::testing {
namespace {

Error SystemError(std::string_view what) { return Errorf("%s: %s", what, std::strerror(errno)); }

Status BringLoopbackUp() {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return SystemError("socket");
  ifreq request{};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  Status status = Ok();
  if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) {
    status = SystemError("read the flags of lo");
  } else {
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) status = SystemError("bring lo up");
  }
  ::close(fd);
  return status;
}

// Puts a file holding `content` over `target`, seen in this namespace only.
Status MountOver(const std::string& target, const std::string& source, const std::string& content) {
  WriteFile(source, content);
  if (::mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    return SystemError(Sprintf("bind-mount %s over %s", source, target));
  }
  return Ok();
}

}  // namespace

Status EnterPrivateNetwork(const std::string& dir, const std::vector<std::string>& hosts) {
  if (::geteuid() != 0) return Error("a private network namespace needs root");
  if (::unshare(CLONE_NEWNS | CLONE_NEWNET) != 0) return SystemError("unshare -mn");
  // Mounts made here must not propagate back to the machine's namespace.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return SystemError("make / private");
  }
  VORLAN_TRY(BringLoopbackUp());
  VORLAN_TRY(MountOver("/etc/hosts", paths::Join(dir, "hosts"),
                       "127.0.0.1 localhost " + text::Join(hosts, " ") + "\n::1 localhost\n"));
  // Nothing answers on loopback port 53, and a resolver only notices by
  // waiting: one short try keeps programs that look up other names (the
  // Codex CLI does, at exit) from waiting seconds for each.
  return MountOver("/etc/resolv.conf", paths::Join(dir, "resolv.conf"),
                   "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
}

}  // namespace vorlan::testing
