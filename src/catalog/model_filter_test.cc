#include "catalog/model_filter_internal.h"

#include <gtest/gtest.h>

namespace vorlan::catalog {
namespace {

TEST(ModelFilterTest, KeepsSupportedFamiliesOnly) {
  for (const char* kept : {"gpt-6", "gpt-6-mini", "gpt-5.6", "gpt-5.6-codex", "GPT-6.1",
                           " gpt-6.1-codex ", "gpt-6-videos", "gpt-6-lunar"}) {
    EXPECT_TRUE(isSupportedCodexModel(kept)) << kept;
  }
  for (const char* dropped :
       {"gpt-6.2", "gpt-60", "gpt-5", "gpt-6-video", "gpt-6-luna", "sora-gpt-6", "gpt-6:veo",
        "gpt-6/wan", "gpt-6_Pika", "gpt-6.kling", "", "  ", "gpt-6x", "gpt-6.1.2",
        "gpt-6-\xE2\x84\xAA"
        "ling",  // the Kelvin sign lower-cases to k
        // Control characters: C0, DEL and C1 (U+009B, the one-byte CSI).
        "gpt-6\x1b[2J", "gpt-6\x1b]0;pwned\x07", "gpt-6\tmini", "gpt-6-\x7f",
        "gpt-6-\xC2\x9B"
        "2J"}) {
    EXPECT_FALSE(isSupportedCodexModel(dropped)) << dropped;
  }
}

TEST(ModelFilterTest, WordsAreWholeAndCaseInsensitive) {
  EXPECT_TRUE(isVideoModel("Seedance-1"));
  EXPECT_TRUE(isVideoModel("x//runway::"));
  EXPECT_TRUE(
      isVideoModel("V\xC4\xB0"
                   "DEO-2"));  // capital dotted I lower-cases to i
  EXPECT_FALSE(isVideoModel("videos"));
  EXPECT_FALSE(isVideoModel("hailuo2"));
  EXPECT_TRUE(isLunaModel("gpt_LUNA"));
  EXPECT_FALSE(isLunaModel("lunar-6"));
}

}  // namespace
}  // namespace vorlan::catalog
