// Test support shared by the hand-off tests: operation tokens masked, and
// a directory with a current executable and a staged one.
#pragma once

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "base/error.h"
#include "base/io.h"
#include "selfupdate/replacement/request.h"
#include "tests/support/temp_dir.h"

namespace vorlan::selfupdate::test_support {

using vorlan::test_support::TempDir;
using vorlan::test_support::WriteFile;

// The operation's random token, as "T", so that messages compare exactly.
inline std::string MaskToken(std::string_view text) {
  const auto hex = [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); };
  std::string masked;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t end = i;
    while (end < text.size() && hex(text[end])) ++end;
    if (end == i) {
      masked += text[i++];
      continue;
    }
    masked += end - i == 32 ? std::string("T") : std::string(text.substr(i, end - i));
    i = end;
  }
  return masked;
}

inline std::string MaskToken(const Status& status) {
  return status ? "success" : MaskToken(status.error().Message());
}

class ScheduleTest : public ::testing::Test {
 protected:
  // The current executable: a script that, run as the helper, reports the
  // arguments it was given.
  void WriteTarget(mode_t mode) {
    WriteFile(target(),
              "#!/bin/sh\n"
              "printf '%s\\n' \"$0\" \"$@\" >'" +
                  dir_.Join("args.part") + "' && mv '" + dir_.Join("args.part") + "' '" +
                  dir_.Join("args") + "'\n",
              mode);
  }
  std::string target() const { return dir_.Join("app"); }
  std::string staged() const { return dir_.Join("staged"); }
  ReplacementRequest request() const { return {target(), staged(), "", "", "", "", Duration(0)}; }

  void SetUp() override {
    WriteTarget(0750);
    WriteFile(staged(), "new", 0600);
  }

  TempDir dir_;
  DiscardWriter discard_;
};

}  // namespace vorlan::selfupdate::test_support
