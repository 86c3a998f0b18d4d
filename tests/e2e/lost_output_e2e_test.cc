// Standard output on a full device, on the real binary: each command's work
// is done all the same, and the exit status and the error stream tell the
// user that its output was lost.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_sandbox.h"
#include "tests/support/fake_tool.h"

namespace vorlan::test_support {
namespace {

constexpr const char* kKey = "sk-e2e-full";
const std::string kLost = "write /dev/stdout: no space left on device\n";

// vorlan with `args` and its standard output on /dev/full, in the sandbox.
ProcessResult RunIntoFullDevice(const Sandbox& sandbox, const std::vector<std::string>& args,
                                const std::vector<std::string>& extra = {}) {
  std::vector<std::string> shell = {"-c", R"(exec "$0" "$@" >/dev/full)", VORLAN_EXECUTABLE};
  shell.insert(shell.end(), args.begin(), args.end());
  ProcessResult result = sandbox.RunTool("/bin/sh", shell, extra);
  sandbox.ExpectNoSecret(result.Err, "standard error");
  return result;
}

TEST(LostOutputTest, EachCommandDoesItsWorkAndFails) {
  Sandbox sandbox;
  CatalogServer catalog(kKey, {"gpt-6", "gpt-6-mini"});
  sandbox.UseCatalog(catalog);
  sandbox.AddSecret(kKey);

  const ProcessResult install =
      RunIntoFullDevice(sandbox, {"install", "--api-key", kKey, "--model", "gpt-6"});
  EXPECT_EQ(install.ExitStatus, 1);
  EXPECT_EQ(install.Out, "");
  EXPECT_EQ(install.Err, kLost);
  EXPECT_EQ(ReadFile(sandbox.Profile()), FreshProfile("'sk-e2e-full'"));
  EXPECT_EQ(ReadFile(sandbox.Config()), FreshConfig("gpt-6"));

  // Every check passes and the catalog is asked, but nobody saw the report.
  const ProcessResult doctor =
      RunIntoFullDevice(sandbox, {"doctor"}, {std::string("MIRAP_API_KEY=") + kKey});
  EXPECT_EQ(doctor.ExitStatus, 1);
  EXPECT_EQ(doctor.Err, kLost);
  EXPECT_EQ(catalog.Requests(), 1);

  const ProcessResult uninstall = RunIntoFullDevice(sandbox, {"uninstall", "--yes"});
  EXPECT_EQ(uninstall.ExitStatus, 1);
  EXPECT_EQ(uninstall.Err, kLost);
  EXPECT_FALSE(PathExists(sandbox.Profile()));
  EXPECT_FALSE(PathExists(sandbox.Config()));

  for (const char* answered : {"version", "--help"}) {
    const ProcessResult result = RunIntoFullDevice(sandbox, {answered});
    EXPECT_EQ(result.ExitStatus, 1) << answered;
    EXPECT_EQ(result.Err, kLost) << answered;
  }
}

TEST(LostOutputTest, AFailingDoctorSaysItsReportWasLost) {
  // The report would have shown the failure; without it the error stream
  // must say something.
  Sandbox sandbox;
  WriteFakeTool(sandbox.FakeBinDir(), "node", "echo v18.19.0");

  const ProcessResult doctor = RunIntoFullDevice(sandbox, {"doctor"});

  EXPECT_EQ(doctor.ExitStatus, 1);
  EXPECT_EQ(doctor.Err, kLost);
}

TEST(LostOutputTest, AWorkflowsOwnErrorComesFirst) {
  Sandbox sandbox;
  sandbox.AddSecret(kKey);
  ASSERT_EQ(sandbox.Run({"--api-key", kKey, "--model", "gpt-6"}).ExitStatus, 0);
  const std::string profile = ReadFile(sandbox.Profile());

  // Restoring needs backups the first install did not make.
  const ProcessResult restore = RunIntoFullDevice(sandbox, {"restore", "--latest"});

  EXPECT_EQ(restore.ExitStatus, 1);
  EXPECT_EQ(restore.Err, "both profile and Codex backups are required\n");
  EXPECT_EQ(ReadFile(sandbox.Profile()), profile);
}

}  // namespace
}  // namespace vorlan::test_support
