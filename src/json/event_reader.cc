/*
 * Lets the parser read a ChunkSource as an ordinary istream, repairing each chunk as it is pulled,
 * while the handler gets events during the parse and so may have seen some before an error is
 * returned.
 */
#include "json/event_reader.h"

#include <istream>
#include <streambuf>

#include "json/lenient_text_internal.h"
#include "json/sax_adapter_internal.h"

namespace vorlan::json {
namespace {

// Feeds the parser from the source, repaired as lenient_text_internal.h
// says where the strict parser would refuse the text.
class RepairingBuffer final : public std::streambuf {
 public:
  explicit RepairingBuffer(ChunkSource& source) : source_(source) {}

 protected:
  int_type underflow() override {
    // Repair may hold back a whole chunk, such as the lone digits 12, so an empty result is not
    // the end; the final empty chunk, passed as kLast, releases them.
    while (gptr() == egptr() && !done_) {
      const std::span<char> chunk = source_.Next();
      done_ = chunk.empty();
      const std::span<char> text = repair_.Repair(chunk, done_ ? Chunk::kLast : Chunk::kMore);
      setg(text.data(), text.data(), text.data() + text.size());
    }
    if (gptr() == egptr()) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
  }

 private:
  ChunkSource& source_;
  bool done_ = false;
  LenientText repair_;
};

}  // namespace

Status ReadEvents(ChunkSource& source, EventHandler& handler) {
  RepairingBuffer buffer(source);
  std::istream stream(&buffer);
  if (const auto failure = internal::Parse(stream, handler, internal::Trailing::kRefused)) {
    return internal::StreamError(*failure);
  }
  return Ok();
}

}  // namespace vorlan::json
