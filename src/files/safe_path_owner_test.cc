// The link guards with real owners: as root, whose links are all root's,
// and as an unprivileged user, by a child that drops root's privileges.
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/text.h"
#include "files/safe_path.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace vorlan::files {
namespace {

using ::testing::ElementsAre;
using ::vorlan::test_support::MakeDirectory;
using ::vorlan::test_support::MakeSymlink;
using ::vorlan::test_support::ScopedEnv;
using ::vorlan::test_support::TempDir;

constexpr uid_t kNobody = 65534;

// What the guards say where the runner made the links below `own`: one on
// the home path (`own`/home leading to `own`/var/home), one at ~/.codex and
// one at an adapter directory; and, first, where `dir`/home is a link that
// the test made beforehand, before any privilege was dropped.
std::vector<std::string> GuardOutcomes(const std::string& dir, const std::string& own) {
  std::vector<std::string> outcomes;
  const auto note = [&](const Status& status) {
    outcomes.push_back(status ? "ok" : status.error().Message());
  };
  const os::FileSystem& host = os::HostFileSystem();
  {
    const ScopedEnv home("HOME", dir + "/home/u");
    note(ensureSafeTargetDirectory(host, dir + "/home/u/.bashrc"));
  }
  std::error_code made;
  std::filesystem::create_directories(own + "/var/home/u/codex/vorlan-marketplaces", made);
  std::filesystem::create_directories(own + "/elsewhere", made);
  const bool linked =
      !made && MakeSymlink(own + "/var/home", own + "/home") &&
      MakeSymlink(own + "/elsewhere", own + "/var/home/u/.codex") &&
      MakeSymlink(own + "/elsewhere", own + "/var/home/u/codex/vorlan-marketplaces/m");
  if (!linked) return {"cannot make links below " + own};
  {
    const ScopedEnv home("HOME", own + "/home/u");
    note(ensureSafeTargetDirectory(host, own + "/home/u/.bashrc"));
  }
  const ScopedEnv home("HOME", own + "/var/home/u");
  const std::string codex = own + "/var/home/u/.codex";
  note(EnsurePrivateDirectoryTree(host, codex, codex + "/vorlan-marketplaces/m/.agents/plugins",
                                  0755));
  const std::string other = own + "/var/home/u/codex";
  note(EnsurePrivateDirectoryTree(host, other, other + "/vorlan-marketplaces/m/.agents/plugins",
                                  0755));
  return outcomes;
}

class PathGuardOwnerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, as CI runs, to make links of root's";
    ASSERT_EQ(::chmod(dir_.path().c_str(), 0755), 0);
    std::filesystem::create_directories(dir_.Join("var/home/u"));
    ASSERT_TRUE(MakeSymlink(dir_.Join("var/home"), dir_.Join("home")));
  }

  std::string Refused(const std::string& path) const {
    return "unsafe directory component: " + path;
  }

  // Under a directory every user can enter: the build tree may lie in a
  // home that others cannot, as /root is.
  TempDir dir_{"/tmp"};
};

TEST_F(PathGuardOwnerTest, AsRootEveryLinkBelowTheHomeIsRefused) {
  const std::string own = dir_.Join("root");
  EXPECT_THAT(GuardOutcomes(dir_.path(), own),
              ElementsAre("ok", "ok", Refused(own + "/var/home/u/.codex"),
                          Refused(own + "/var/home/u/codex/vorlan-marketplaces/m")));
}

// The child leaves root's privileges for good and reports through a pipe.
TEST_F(PathGuardOwnerTest, AsAnUnprivilegedUserOnlyRootsLinkOnTheHomePathPasses) {
  const std::string own = dir_.Join("user");
  MakeDirectory(own, 0755);
  ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(report[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
        ::setuid(0) == 0) {
      _exit(3);
    }
    const std::string text = text::Join(GuardOutcomes(dir_.path(), own), "\n");
    const bool sent =
        ::write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(sent ? 0 : 4);
  }
  ::close(report[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t count; (count = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(count));
  }
  ::close(report[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
  EXPECT_THAT(text::SplitLines(text),
              ElementsAre("ok", Refused(own + "/home"), Refused(own + "/var/home/u/.codex"),
                          Refused(own + "/var/home/u/codex/vorlan-marketplaces/m")));
}

}  // namespace
}  // namespace vorlan::files
