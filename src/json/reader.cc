#include "json/reader.h"

#include <algorithm>
#include <istream>
#include <streambuf>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/io.h"
#include "base/text.h"
#include "json/lenient_text_internal.h"
#include "json/number_stand_in_internal.h"
#include "json/sax_adapter_internal.h"

namespace vorlan::json {
namespace internal {

// The text as given, and as the parser reads it.
struct Source {
  explicit Source(std::string_view text) : original(text), repaired(RepairWhole(original)) {}

  std::string_view Parsed() const {
    return repaired ? std::string_view(repaired->Text) : std::string_view(original);
  }
  std::size_t OriginalOffset(std::size_t parsed) const {
    return repaired ? repaired->OriginalOffset(parsed) : parsed;
  }

  std::string original;
  std::optional<RepairedText> repaired;
};

namespace {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::size_t SkipSpace(std::string_view text, std::size_t at) {
  while (at < text.size() && IsSpace(text[at])) ++at;
  return at;
}

// Reads a text held in memory; how far it got is how far the parser read.
class TextBuffer final : public std::streambuf {
 public:
  explicit TextBuffer(std::string_view text) {
    // The parser only reads, so the buffer is never written through.
    char* begin = const_cast<char*>(text.data());
    setg(begin, begin, begin + text.size());
  }
  std::size_t Consumed() const { return static_cast<std::size_t>(gptr() - eback()); }
};

}  // namespace

// Builds the values from the parser's events. The parser tells where a
// token ends, not where a value begins: a value begins after the white
// space and the one separator that follow the token before it.
class TreeBuilder {
 public:
  TreeBuilder(std::shared_ptr<const Source> source, std::size_t start, const TextBuffer& buffer)
      : text_(source->Parsed()),
        raw_(source, &source->original),
        source_(std::move(source)),
        start_(start),
        buffer_(buffer),
        last_end_(start) {}

  void OnValue(Type type, std::string* text) {
    const std::size_t begin = ValueBegin();
    if (type == Type::kObject || type == Type::kArray) {
      open_.push_back({type == Type::kObject ? Value::Object({}) : Value::Array({}), begin, {}});
      last_end_ = Position();
      return;
    }
    Value value;
    value.type_ = type;
    std::size_t end = Position();
    if (type == Type::kBoolean) value.data_ = text_[begin] == 't';
    if (type == Type::kNumber) {
      // The parser has looked one character past the number, and a text
      // may go on with what could continue one ("0" before "1").
      end = begin + *NumberLength(text_.substr(begin));
      // As written, not as its stand-in.
      value.data_ = source_->original.substr(source_->OriginalOffset(begin), end - begin);
    }
    if (type == Type::kString) value.data_ = std::move(*text);
    Finish(std::move(value), begin, end);
  }

  void OnKey(std::string& name) {
    open_.back().key = std::move(name);
    last_end_ = Position();
  }

  void OnEnd() {
    Open open = std::move(open_.back());
    open_.pop_back();
    Finish(std::move(open.value), open.begin, Position());
  }

  Value TakeRoot() { return std::move(root_); }
  // Where the value read last ends in the parsed text.
  std::size_t End() const { return last_end_; }

 private:
  struct Open {
    Value value;
    std::size_t begin;
    std::string key;  // of the member whose value comes next
  };

  std::size_t Position() const { return start_ + buffer_.Consumed(); }

  std::size_t ValueBegin() const {
    std::size_t at = last_end_;
    // The parser skips a byte order mark at the start of its input.
    if (at == start_ && text_.substr(at).starts_with("\xEF\xBB\xBF")) at += 3;
    at = SkipSpace(text_, at);
    if (at < text_.size() && (text_[at] == ':' || text_[at] == ',')) at = SkipSpace(text_, at + 1);
    return at;
  }

  void Finish(Value value, std::size_t begin, std::size_t end) {
    value.source_ = raw_;
    value.raw_begin_ = source_->OriginalOffset(begin);
    value.raw_size_ = source_->OriginalOffset(end) - value.raw_begin_;
    last_end_ = end;
    if (open_.empty()) {
      root_ = std::move(value);
    } else if (Value& parent = open_.back().value; parent.IsArray()) {
      std::get<std::vector<Value>>(parent.data_).push_back(std::move(value));
    } else {
      std::get<std::vector<Member>>(parent.data_)
          .push_back({std::move(open_.back().key), std::move(value)});
    }
  }

  std::string_view text_;
  std::shared_ptr<const std::string> raw_;
  std::shared_ptr<const Source> source_;
  std::size_t start_;
  const TextBuffer& buffer_;
  std::size_t last_end_;
  std::vector<Open> open_;
  Value root_;
};

namespace {

// Parses the value that starts at `start` of the parsed text and sets `end`
// to where it ends.
Result<Value> ParseAt(const std::shared_ptr<const Source>& source, std::size_t start,
                      Trailing trailing, std::size_t& end) {
  TextBuffer buffer(source->Parsed().substr(start));
  std::istream stream(&buffer);
  TreeBuilder builder(source, start, buffer);
  if (const auto failure = Parse(stream, builder, trailing)) {
    const std::size_t at = start + (failure->Read > 0 ? failure->Read - 1 : 0);
    return TextError(*failure, source->original, source->OriginalOffset(at));
  }
  end = builder.End();
  return builder.TakeRoot();
}

}  // namespace
}  // namespace internal

Result<Value> Read(std::string_view text) {
  const auto source = std::make_shared<const internal::Source>(text);
  std::size_t end = 0;
  return internal::ParseAt(source, 0, internal::Trailing::kRefused, end);
}

Decoder::Decoder(std::string_view text) : source_(std::make_shared<internal::Source>(text)) {}

Result<Value> Decoder::Next() {
  if (failed_) return *failed_;
  position_ = internal::SkipSpace(source_->Parsed(), position_);
  if (position_ == source_->Parsed().size()) return EndOfInput();
  Result<Value> value =
      internal::ParseAt(source_, position_, internal::Trailing::kAllowed, position_);
  if (!value) failed_ = value.error();
  return value;
}

Status RefuseUnknownMembers(const Value& object, std::initializer_list<std::string_view> known) {
  for (const Member& member : object.Members()) {
    if (std::none_of(known.begin(), known.end(),
                     [&](std::string_view name) { return text::EqualFold(member.Name, name); })) {
      return Errorf("unknown member %q", member.Name);
    }
  }
  return Ok();
}

}  // namespace vorlan::json
