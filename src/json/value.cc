/*
 * Builds JSON values and answers questions about them. Each factory starts from a null value and
 * sets the type tag together with the matching alternative of the variant. The accessors test the
 * tag before std::get, which would throw on a mismatch. Numbers and strings share the std::string
 * alternative, so only the tag tells them apart. Lookups by name go through Members() and so find
 * nothing in a value that is not an object.
 */
#include "json/value.h"

#include <algorithm>

#include "base/text.h"

namespace vorlan::json {

std::string_view TypeName(Type type) {
  switch (type) {
    case Type::kNull: return "null";
    case Type::kBoolean: return "boolean";
    case Type::kNumber: return "number";
    case Type::kString: return "string";
    case Type::kArray: return "array";
    case Type::kObject: return "object";
  }
  return "value";
}

Value Value::Boolean(bool value) {
  Value result;
  result.type_ = Type::kBoolean;
  result.data_ = value;
  return result;
}

Value Value::Integer(long long value) {
  Value result;
  result.type_ = Type::kNumber;
  result.data_ = std::to_string(value);
  return result;
}

Value Value::String(std::string value) {
  Value result;
  result.type_ = Type::kString;
  result.data_ = std::move(value);
  return result;
}

Value Value::Array(std::vector<Value> elements) {
  Value result;
  result.type_ = Type::kArray;
  result.data_ = std::move(elements);
  return result;
}

Value Value::Object(std::vector<Member> members) {
  Value result;
  result.type_ = Type::kObject;
  result.data_ = std::move(members);
  return result;
}

Value Value::Map(std::vector<Member> members) {
  // The sort must be stable: equal names keep their given order, so the loop meets the last of
  // them last and lets it overwrite the others. Members a:1, b:2, a:3 become a:1, a:3, b:2 and
  // leave a:3, b:2.
  std::stable_sort(members.begin(), members.end(),
                   [](const Member& a, const Member& b) { return a.Name < b.Name; });
  std::vector<Member> kept;
  kept.reserve(members.size());
  for (Member& member : members) {
    if (!kept.empty() && kept.back().Name == member.Name) {
      kept.back() = std::move(member);
    } else {
      kept.push_back(std::move(member));
    }
  }
  return Object(std::move(kept));
}

const std::string* Value::AsString() const {
  return type_ == Type::kString ? &std::get<std::string>(data_) : nullptr;
}

std::optional<bool> Value::AsBoolean() const {
  if (type_ != Type::kBoolean) return std::nullopt;
  return std::get<bool>(data_);
}

const std::string* Value::AsNumberText() const {
  return type_ == Type::kNumber ? &std::get<std::string>(data_) : nullptr;
}

std::optional<long long> Value::AsInt64() const {
  const std::string* number = AsNumberText();
  long long value = 0;
  if (number == nullptr || !text::ParseInt64(*number, value)) return std::nullopt;
  return value;
}

std::span<const Value> Value::Elements() const {
  if (type_ != Type::kArray) return {};
  return std::get<std::vector<Value>>(data_);
}

std::span<const Member> Value::Members() const {
  if (type_ != Type::kObject) return {};
  return std::get<std::vector<Member>>(data_);
}

const Value* Value::Find(std::string_view name) const {
  const Value* found = nullptr;
  for (const Member& member : Members()) {
    // No early exit: a later match replaces an earlier one, so the last wins.
    if (text::EqualFold(member.Name, name)) found = &member.Value;
  }
  return found;
}

std::size_t Value::Count(std::string_view name) const {
  const std::span<const Member> members = Members();
  return static_cast<std::size_t>(
      std::count_if(members.begin(), members.end(),
                    [&](const Member& member) { return text::EqualFold(member.Name, name); }));
}

std::string_view Value::Raw() const {
  if (source_ == nullptr) return {};
  // The view points into the text held by source_ and is valid only while something still owns
  // that text.
  return std::string_view(*source_).substr(raw_begin_, raw_size_);
}

}  // namespace vorlan::json
