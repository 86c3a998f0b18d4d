// How the readers of this folder are told that a text goes on.
#pragma once

namespace vorlan::json {

// Whether more text follows the chunk handed to a rewrite.
enum class Chunk { kMore, kLast };

}  // namespace vorlan::json
