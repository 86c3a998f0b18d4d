#include "codex/toml_equal.h"

#include <bit>
#include <cstdint>
#include <type_traits>

namespace vorlan::codex {
namespace {

bool sameTable(const toml::table& left, const toml::table& right) {
  if (left.is_inline() != right.is_inline() || left.size() != right.size()) return false;
  for (const auto& [key, node] : left) {
    const toml::node* other = right.get(key.str());
    if (!other || !SameToml(node, *other)) return false;
  }
  return true;
}

bool sameArray(const toml::array& left, const toml::array& right) {
  if (left.size() != right.size()) return false;
  for (std::size_t i = 0; i < left.size(); ++i) {
    if (!SameToml(left[i], right[i])) return false;
  }
  return true;
}

template <typename T>
bool sameValue(const toml::value<T>& left, const toml::value<T>& right) {
  if (left.flags() != right.flags()) return false;
  // Bit for bit: nan equals itself, and -0.0 differs from 0.0 as printed.
  if constexpr (std::is_same_v<T, double>) {
    return std::bit_cast<std::uint64_t>(left.get()) == std::bit_cast<std::uint64_t>(right.get());
  } else {
    return left.get() == right.get();
  }
}

}  // namespace

bool SameToml(const toml::node& left, const toml::node& right) {
  if (left.type() != right.type()) return false;
  return left.visit([&](const auto& node) {
    using Node = std::remove_cvref_t<decltype(node)>;
    // The types are equal, so `right` is a Node too.
    const Node& other = static_cast<const Node&>(right);
    if constexpr (std::is_same_v<Node, toml::table>) {
      return sameTable(node, other);
    } else if constexpr (std::is_same_v<Node, toml::array>) {
      return sameArray(node, other);
    } else {
      return sameValue(node, other);
    }
  });
}

}  // namespace vorlan::codex
