/*
 * Feeds texts to ReadEvents in pieces through Trickle and checks either the events or the error
 * that comes back. Recorder flattens the events into one string, so a single comparison covers
 * their order, their nesting and the repaired string contents. The first two tests repeat the same
 * text with different steps, and the log must not depend on the step.
 */
#include "json/event_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "json/testing/trickle.h"
#include "tests/support/matchers.h"

namespace vorlan::json {
namespace {

using test_support::Trickle;
using ::vorlan::test_support::ErrorIs;
using ::vorlan::test_support::IsOk;

// Writes the events down in a short notation.
class Recorder final : public EventHandler {
 public:
  void OnValue(Type type, std::string* text) override {
    log_ += type == Type::kObject ? "{" : type == Type::kArray ? "[" : std::string(TypeName(type));
    // Only a string comes with text, so a number shows as its type name without its digits.
    if (text != nullptr) log_ += "=" + *text;
    log_ += " ";
  }
  void OnKey(std::string& name) override { log_ += name + ": "; }
  void OnEnd() override { log_ += "end "; }
  const std::string& log() const { return log_; }

 private:
  std::string log_;
};

TEST(EventReaderTest, EventsComeInDocumentOrderWhateverTheChunks) {
  const std::string text =
      "{\"a\": [1, -2.5e3, true, null, \"x\\u00e9\\ud800\"], \"K\\u212a\": {}, \"s\": \"\xFF\"} ";
  for (std::size_t step : {1, 3, 1000}) {
    SCOPED_TRACE(step);
    Trickle source(text, step);
    Recorder recorder;
    ASSERT_THAT(ReadEvents(source, recorder), IsOk());
    EXPECT_EQ(recorder.log(),
              "{ a: [ number number boolean null string=x\xC3\xA9\xEF\xBF\xBD end "
              "K\xE2\x84\xAA: { end s: string=\xEF\xBF\xBD end ");
  }
}

TEST(EventReaderTest, NumbersBeyondADoubleAreNoError) {
  // The largest double is about 1.8e308, so each of these three numbers is beyond it; 0.1e400 is
  // 1e399.
  const std::string text = R"({"created":1e309,"data":["gpt-6", -4.5E+999, 0.1e400]})";
  for (std::size_t step : {1, 4, 1000}) {
    SCOPED_TRACE(step);
    Trickle source(text, step);
    Recorder recorder;
    ASSERT_THAT(ReadEvents(source, recorder), IsOk());
    EXPECT_EQ(recorder.log(), "{ created: number data: [ string=gpt-6 number number end end ");
  }
}

TEST(EventReaderTest, ErrorsAreThoseOfTheParser) {
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"[1] [2]",
       "parse error at line 1, column 5: syntax error while parsing value - unexpected '['; "
       "expected end of input"},
      {"[1, ]",
       "parse error at line 1, column 5: syntax error while parsing value - unexpected ']'; "
       "expected '[', '{', or a literal"},
      // The number before the refused literal is quoted as its stand-in.
      {"[1e400e5]",
       "parse error at line 1, column 7: syntax error while parsing array - invalid literal; "
       "last read: '1e000e'; expected ']'"},
      {std::string(10001, '[') + std::string(10001, ']'), "exceeded max depth"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 20));
    Trickle source(c.text, 64);
    Recorder recorder;
    EXPECT_THAT(ReadEvents(source, recorder), ErrorIs(c.error));
  }
  // The limit itself is allowed: 10000 open arrays pass where 10001 fail above.
  Trickle deepest(std::string(10000, '[') + std::string(10000, ']'), 64);
  Recorder recorder;
  EXPECT_THAT(ReadEvents(deepest, recorder), IsOk());
}

}  // namespace
}  // namespace vorlan::json
