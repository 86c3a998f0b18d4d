#include "catalog/catalog_response_internal.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "base/format.h"
#include "base/text.h"
#include "json/event_reader.h"

namespace vorlan::catalog {
namespace {

// Hands the body to the reader under the byte limit.
class BodyChunks final : public json::ChunkSource {
 public:
  BodyChunks(Reader& body, std::size_t limit) : body_(body), limit_(limit) {}

  std::span<char> Next() override {
    while (!done_) {
      const std::size_t allowed = limit_ + 1 - total_;
      if (allowed == 0) break;
      Result<std::size_t> count =
          body_.Read(std::span(raw_.data(), std::min(raw_.size(), allowed)));
      if (!count) {
        if (!Is(count.error(), ErrorCode::kEndOfInput)) error_ = count.error();
        break;
      }
      total_ += *count;
      if (*count > 0) return std::span(raw_.data(), *count);
    }
    done_ = true;
    return {};
  }

  // Reads what the reader left, so that a read error or an over-long body
  // is reported ahead of a decoding error.
  void Drain() {
    while (!Next().empty()) {
    }
  }
  const std::optional<Error>& ReadError() const { return error_; }
  bool Exceeded() const { return total_ > limit_; }

 private:
  Reader& body_;
  std::size_t limit_;
  std::size_t total_ = 0;
  bool done_ = false;
  std::optional<Error> error_;
  std::array<char, 64 * 1024> raw_;
};

// Walks the reader's events and keeps only the rows of "data" and
// "models"; every other member is skipped as it streams past.
class CatalogHandler final : public json::EventHandler {
 public:
  explicit CatalogHandler(const std::function<bool(std::string_view)>& keep) : keep_(keep) {}

  // Called for every value with the depth of the container around it.
  void OnValue(json::Type type, std::string* text) override {
    switch (depth_) {
      case 0:
        top_is_object_ = type == json::Type::kObject;
        if (type != json::Type::kObject && type != json::Type::kNull) {
          Mismatch("model catalog response is not a JSON object");
        }
        break;
      case 1:
        if (!top_is_object_ || member_ == nullptr) break;
        if (type == json::Type::kNull || type == json::Type::kArray) {
          // A member given again replaces the earlier one.
          *member_ = CatalogRows{};
          if (type == json::Type::kArray) rows_ = member_;
        } else {
          Mismatch(Sprintf("model catalog member %q is not an array", member_name_));
        }
        break;
      case 2:
        if (rows_ == nullptr) break;
        ++rows_->Count;
        if (type == json::Type::kString) Take(*text);
        if (type == json::Type::kObject) {
          row_is_object_ = true;
          row_id_.clear();
          row_id_refused_ = false;
        }
        break;
      case 3:
        if (!row_is_object_ || !key_is_id_) break;
        // A null id leaves the value as it was; anything but a string
        // spoils the row.
        if (type == json::Type::kString) row_id_ = std::move(*text);
        if (type != json::Type::kString && type != json::Type::kNull) row_id_refused_ = true;
        break;
      default: break;
    }
    if (type == json::Type::kObject || type == json::Type::kArray) ++depth_;
  }

  void OnKey(std::string& name) override {
    if (depth_ == 1 && top_is_object_) {
      member_ = nullptr;
      for (const auto& [member_name, rows] :
           {std::pair{"data", &response_.Data}, std::pair{"models", &response_.Models}}) {
        if (text::EqualFold(name, member_name)) {
          member_ = rows;
          member_name_ = member_name;
        }
      }
    } else if (depth_ == 3 && row_is_object_) {
      key_is_id_ = text::EqualFold(name, "id");
    }
  }

  void OnEnd() override {
    --depth_;
    if (depth_ == 2 && row_is_object_) {
      row_is_object_ = false;
      if (!row_id_refused_) Take(row_id_);
    }
    if (depth_ == 1) rows_ = nullptr;
  }

  const std::optional<std::string>& TypeError() const { return type_error_; }
  CatalogResponse& Response() { return response_; }

 private:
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
  CatalogRows* rows_ = nullptr;  // the rows array being read
  bool row_is_object_ = false;
  bool key_is_id_ = false;
  std::string row_id_;
  bool row_id_refused_ = false;
  std::optional<std::string> type_error_;
};

}  // namespace

Result<CatalogResponse> ReadCatalogResponse(Reader& body, std::size_t limit,
                                            const std::function<bool(std::string_view)>& keep) {
  BodyChunks chunks(body, limit);
  CatalogHandler handler(keep);
  const Status parsed = json::ReadEvents(chunks, handler);
  if (!parsed) chunks.Drain();
  if (chunks.ReadError()) return *chunks.ReadError();
  if (chunks.Exceeded()) return Error("model catalog response exceeds size limit");
  if (!parsed) return Errorf("model catalog response is not valid JSON: %w", parsed.error());
  if (handler.TypeError()) return Error(*handler.TypeError());
  return std::move(handler.Response());
}

}  // namespace vorlan::catalog
