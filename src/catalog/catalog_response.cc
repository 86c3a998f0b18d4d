#include "catalog/catalog_response.h"

#include <array>
#include <istream>
#include <optional>
#include <streambuf>
#include <utility>

#include <nlohmann/json.hpp>

#include "base/format.h"
#include "base/text.h"
#include "catalog/lenient_json_text.h"

namespace vorlan::catalog {
namespace {

using nlohmann::json;

// Deeper nesting is refused, as Go's encoding/json refuses it.
constexpr std::size_t kMaxDepth = 10000;

// Feeds the parser from the body under the byte limit, repaired where the
// strict parser would refuse what a lenient decoder reads.
class BodyBuffer final : public std::streambuf {
 public:
  BodyBuffer(Reader& body, std::size_t limit) : body_(body), limit_(limit) {}

  // Reads what the parser left, so that a read error or an over-long body
  // is reported ahead of a decoding error.
  void Drain() {
    while (!done_) Fill();
  }
  const std::optional<Error>& ReadError() const { return error_; }
  bool Exceeded() const { return total_ > limit_; }

 protected:
  int_type underflow() override {
    while (gptr() == egptr() && !done_) Fill();
    if (gptr() == egptr()) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

 private:
  void Fill() {
    const std::size_t allowed = limit_ + 1 - total_;
    if (allowed == 0) {
      Finish();
      return;
    }
    Result<std::size_t> count =
        body_.Read(std::span(raw_.data(), std::min(raw_.size(), allowed)));
    if (!count) {
      if (!Is(count.error(), ErrorCode::kEndOfInput)) error_ = count.error();
      Finish();
      return;
    }
    total_ += *count;
    Publish(raw_.data(), *count);
  }

  void Finish() {
    done_ = true;
    Publish(raw_.data(), 0);
  }

  void Publish(char* data, std::size_t size) {
    const std::span<char> text = repair_.Repair(std::span(data, size), done_);
    setg(text.data(), text.data(), text.data() + text.size());
  }

  Reader& body_;
  std::size_t limit_;
  std::size_t total_ = 0;
  bool done_ = false;
  std::optional<Error> error_;
  std::array<char, 64 * 1024> raw_;
  LenientJSONText repair_;
};

// Walks the parser's events and keeps only the rows of "data" and
// "models"; every other member is skipped as it streams past.
class CatalogHandler {
 public:
  explicit CatalogHandler(const std::function<bool(std::string_view)>& keep) : keep_(keep) {}

  bool null() { return Value(Kind::kNull, nullptr); }
  bool boolean(bool) { return Value(Kind::kOther, nullptr); }
  bool number_integer(json::number_integer_t) { return Value(Kind::kOther, nullptr); }
  bool number_unsigned(json::number_unsigned_t) { return Value(Kind::kOther, nullptr); }
  bool number_float(json::number_float_t, const json::string_t&) {
    return Value(Kind::kOther, nullptr);
  }
  bool string(json::string_t& value) { return Value(Kind::kString, &value); }
  bool binary(json::binary_t&) { return Value(Kind::kOther, nullptr); }
  bool start_object(std::size_t) { return Value(Kind::kObject, nullptr) && Enter(); }
  bool start_array(std::size_t) { return Value(Kind::kArray, nullptr) && Enter(); }
  bool end_object() { return Leave(); }
  bool end_array() { return Leave(); }

  bool key(json::string_t& name) {
    if (depth_ == 1 && top_is_object_) {
      member_ = nullptr;
      for (const auto& [member_name, rows] : {std::pair{"data", &response_.Data},
                                              std::pair{"models", &response_.Models}}) {
        if (text::EqualFold(name, member_name)) {
          member_ = rows;
          member_name_ = member_name;
        }
      }
    } else if (depth_ == 3 && row_is_object_) {
      key_is_id_ = text::EqualFold(name, "id");
    }
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) {
    std::string_view what = error.what();
    // "[json.exception.parse_error.101] parse error at ..." without the tag.
    if (const std::size_t tag_end = what.find("] "); tag_end != std::string_view::npos) {
      what.remove_prefix(tag_end + 2);
    }
    syntax_error_ = std::string(what);
    return false;
  }

  const std::optional<std::string>& SyntaxError() const { return syntax_error_; }
  const std::optional<std::string>& TypeError() const { return type_error_; }
  CatalogResponse& Response() { return response_; }

 private:
  enum class Kind { kNull, kString, kObject, kArray, kOther };

  // Called for every value with the depth of the container around it.
  bool Value(Kind kind, json::string_t* text) {
    switch (depth_) {
      case 0:
        top_is_object_ = kind == Kind::kObject;
        if (kind != Kind::kObject && kind != Kind::kNull) {
          Mismatch("model catalog response is not a JSON object");
        }
        break;
      case 1:
        if (!top_is_object_ || member_ == nullptr) break;
        if (kind == Kind::kNull || kind == Kind::kArray) {
          // A member given again replaces the earlier one.
          *member_ = CatalogRows{};
          if (kind == Kind::kArray) rows_ = member_;
        } else {
          Mismatch(Sprintf("model catalog member %q is not an array", member_name_));
        }
        break;
      case 2:
        if (rows_ == nullptr) break;
        ++rows_->Count;
        if (kind == Kind::kString) Take(*text);
        if (kind == Kind::kObject) {
          row_is_object_ = true;
          row_id_.clear();
          row_id_refused_ = false;
        }
        break;
      case 3:
        if (!row_is_object_ || !key_is_id_) break;
        // A null id leaves the value as it was; anything but a string
        // spoils the row.
        if (kind == Kind::kString) row_id_ = std::move(*text);
        if (kind != Kind::kString && kind != Kind::kNull) row_id_refused_ = true;
        break;
      default:
        break;
    }
    return true;
  }

  bool Enter() {
    ++depth_;
    if (depth_ > kMaxDepth) {
      syntax_error_ = "exceeded max depth";
      return false;
    }
    return true;
  }

  bool Leave() {
    --depth_;
    if (depth_ == 2 && row_is_object_) {
      row_is_object_ = false;
      if (!row_id_refused_) Take(row_id_);
    }
    if (depth_ == 1) rows_ = nullptr;
    return true;
  }

  void Take(std::string_view id) {
    id = text::TrimSpace(id);
    if (!id.empty() && keep_(id)) rows_->IDs.emplace_back(id);
  }

  void Mismatch(std::string message) {
    if (!type_error_) type_error_ = std::move(message);
  }

  const std::function<bool(std::string_view)>& keep_;
  CatalogResponse response_;
  std::size_t depth_ = 0;
  bool top_is_object_ = false;
  CatalogRows* member_ = nullptr;  // the member whose value comes next
  std::string_view member_name_;
  CatalogRows* rows_ = nullptr;    // the rows array being read
  bool row_is_object_ = false;
  bool key_is_id_ = false;
  std::string row_id_;
  bool row_id_refused_ = false;
  std::optional<std::string> syntax_error_;
  std::optional<std::string> type_error_;
};

}  // namespace

Result<CatalogResponse> ReadCatalogResponse(Reader& body, std::size_t limit,
                                            const std::function<bool(std::string_view)>& keep) {
  BodyBuffer buffer(body, limit);
  std::istream stream(&buffer);
  CatalogHandler handler(keep);
  bool parsed = false;
  try {
    parsed = json::sax_parse(stream, &handler, json::input_format_t::json, /*strict=*/true);
  } catch (const json::exception& error) {
    return Errorf("model catalog response is not valid JSON: %s", error.what());
  }
  if (!parsed) buffer.Drain();
  if (buffer.ReadError()) return *buffer.ReadError();
  if (buffer.Exceeded()) return Error("model catalog response exceeds size limit");
  if (handler.SyntaxError()) {
    return Errorf("model catalog response is not valid JSON: %s", *handler.SyntaxError());
  }
  if (handler.TypeError()) return Error(*handler.TypeError());
  return std::move(handler.Response());
}

}  // namespace vorlan::catalog
