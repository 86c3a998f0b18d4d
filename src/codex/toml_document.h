// toml++ for text from outside. Its internal assertions take well-formed
// input for granted and some fail on malformed text (a header such as
// "[/x]"), so they are neither checked nor assumed here. Every file that
// uses toml++ includes this header instead, so all see one definition.
#pragma once

// clang-format off
#include <toml++/impl/preprocessor.h>
#undef TOML_ASSERT
#define TOML_ASSERT(expr) static_assert(true)
#undef TOML_ASSERT_ASSUME
#define TOML_ASSERT_ASSUME(expr) static_assert(true)
#include <toml++/toml.h>
// clang-format on
