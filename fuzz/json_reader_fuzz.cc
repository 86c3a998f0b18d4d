// Arbitrary bytes through the JSON readers: they must never throw or crash,
// the whole-text and the streaming reader must agree on what is JSON, and
// whatever is read must be written as text that reads back the same.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "json/event_reader.h"
#include "json/reader.h"
#include "json/testing/trickle.h"
#include "json/writer.h"

namespace {

using namespace vorlan;

class Ignore final : public json::EventHandler {
 public:
  void OnValue(json::Type, std::string*) override {}
  void OnKey(std::string&) override {}
  void OnEnd() override {}
};

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// Written text reads back to a value that is written the same way.
void CheckRoundTrip(const json::Value& value) {
  for (const json::Layout layout : {json::Layout::kCompact, json::Layout::kIndented}) {
    const std::string written = json::Write(value, layout);
    Result<json::Value> again = json::Read(written);
    Check(again.has_value());
    Check(json::Write(*again, layout) == written);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  Result<json::Value> whole = json::Read(text);
  if (whole) {
    Check(text.find(whole->Raw()) != std::string_view::npos);
    CheckRoundTrip(*whole);
    for (const json::Member& member : whole->Members()) {
      Check(whole->Find(member.Name) != nullptr);
      Check(json::Read(member.Value.Raw()).has_value());
    }
  }

  json::test_support::Trickle chunks(std::string(text), size % 7 + 1);
  Ignore ignore;
  Check(json::ReadEvents(chunks, ignore).has_value() == whole.has_value());

  json::Decoder decoder(text);
  for (int values = 0; values < 64; ++values) {
    Result<json::Value> next = decoder.Next();
    if (!next) break;
    Check(json::Read(next->Raw()).has_value());
    std::ignore = json::RefuseUnknownMembers(*next, {"id", "name"});
  }
  return 0;
}
