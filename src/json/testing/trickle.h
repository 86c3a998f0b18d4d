// A chunk source for tests and fuzzing: hands out a text a few bytes at a
// time, so that every split point of a value is met.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <utility>

#include "json/event_reader.h"

namespace vorlan::json::test_support {

class Trickle final : public ChunkSource {
 public:
  Trickle(std::string text, std::size_t step) : text_(std::move(text)), step_(step) {}
  std::span<char> Next() override {
    const std::size_t size = std::min(step_, text_.size() - position_);
    const std::span<char> piece(text_.data() + position_, size);
    position_ += size;
    return piece;
  }

 private:
  std::string text_;
  std::size_t step_;
  std::size_t position_ = 0;
};

}  // namespace vorlan::json::test_support
