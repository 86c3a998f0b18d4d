// A JSON value as the readers give it and the writer takes it.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vorlan::json {

enum class Type { kNull, kBoolean, kNumber, kString, kArray, kObject };

// "null", "boolean", "number", "string", "array" or "object".
std::string_view TypeName(Type type);

struct Member;

namespace internal {
class TreeBuilder;
}  // namespace internal

// A value read from text, which remembers the exact bytes it was read from,
// or one built to be written. Objects keep their members in order, a name
// given twice included.
class Value {
 public:
  Value() = default;  // null
  static Value Boolean(bool value);
  static Value Integer(long long value);
  static Value String(std::string value);
  static Value Array(std::vector<Value> elements);
  // The members are written in the order given, as the fields of a record.
  static Value Object(std::vector<Member> members);
  // The members are written sorted by name, as the entries of a map; of
  // several with one name the last is kept.
  static Value Map(std::vector<Member> members);

  Type type() const { return type_; }
  bool IsNull() const { return type_ == Type::kNull; }
  bool IsString() const { return type_ == Type::kString; }
  bool IsArray() const { return type_ == Type::kArray; }
  bool IsObject() const { return type_ == Type::kObject; }

  // Null when the value is not a string.
  const std::string* AsString() const;
  std::optional<bool> AsBoolean() const;
  // The number as it was written (an integer for a built one); null when
  // the value is not a number.
  const std::string* AsNumberText() const;
  // A number written as a base-10 integer, without fraction or exponent,
  // that fits a signed 64-bit integer.
  std::optional<long long> AsInt64() const;

  // Empty unless the value is an array.
  std::span<const Value> Elements() const;
  // Empty unless the value is an object.
  std::span<const Member> Members() const;
  // The value of the last member whose name equals `name` under simple case
  // folding ("Version", "version" and "VERSION" are one name); null when
  // there is none.
  const Value* Find(std::string_view name) const;
  // How many members match `name` that way: more than one means that the
  // text gave it again and the last one won.
  std::size_t Count(std::string_view name) const;

  // The exact bytes the value was read from; empty for a built value.
  std::string_view Raw() const;

 private:
  friend class internal::TreeBuilder;

  Type type_ = Type::kNull;
  // A number keeps its text; arrays and objects their parts.
  std::variant<std::monostate, bool, std::string, std::vector<Value>, std::vector<Member>> data_;
  std::shared_ptr<const std::string> source_;
  std::size_t raw_begin_ = 0;
  std::size_t raw_size_ = 0;
};

struct Member {
  std::string Name;
  json::Value Value;
};

}  // namespace vorlan::json
