// Byte streams: the writers that receive output and the readers that give
// input. Files of the host implement them in os/os_file.h.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"

namespace vorlan {

class Writer {
 public:
  virtual ~Writer() = default;
  virtual Status Write(std::string_view data) = 0;
  // Where the bytes end up: this writer, unless it only watches them pass
  // on to another. A child process is handed that one's file, so watching
  // a terminal does not turn it into a pipe.
  virtual Writer& Destination() { return *this; }
};

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at most buffer.size() bytes. 0 bytes with success never happens
  // for a non-empty buffer: the end is the error kEndOfInput ("EOF").
  virtual Result<std::size_t> Read(std::span<char> buffer) = 0;
};

// The error a reader returns at its end.
Error EndOfInput();

// Accepts and forgets everything.
class DiscardWriter final : public Writer {
 public:
  Status Write(std::string_view) override { return Ok(); }
};

// Collects everything written, for capturing output.
class StringWriter final : public Writer {
 public:
  Status Write(std::string_view data) override {
    text_.append(data);
    return Ok();
  }
  const std::string& str() const { return text_; }
  void clear() { text_.clear(); }

 private:
  std::string text_;
};

// Passes every write on to `target` and remembers the first that failed:
// for output whose writers drop their errors (progress lines, reports) and
// whose loss the user must still learn of.
class WatchedWriter final : public Writer {
 public:
  explicit WatchedWriter(Writer& target) : target_(target) {}
  Status Write(std::string_view data) override;
  Writer& Destination() override { return target_.Destination(); }
  const std::optional<Error>& FirstFailure() const { return first_failure_; }

 private:
  Writer& target_;
  std::optional<Error> first_failure_;
};

// Reads from a fixed string.
class StringReader final : public Reader {
 public:
  explicit StringReader(std::string text) : text_(std::move(text)) {}
  Result<std::size_t> Read(std::span<char> buffer) override;

 private:
  std::string text_;
  std::size_t position_ = 0;
};

// Never null: `writer`, or a shared discarding writer.
Writer& OrDiscard(Writer* writer);

// A reader with a buffer in front, shared by every prompt so that typed-ahead
// input is never lost between questions.
class BufferedReader final : public Reader {
 public:
  static constexpr std::size_t kDefaultSize = 4096;
  explicit BufferedReader(Reader& source, std::size_t size = kDefaultSize);

  Result<std::size_t> Read(std::span<char> buffer) override;
  // One byte, or the source's error.
  Result<char> ReadByte();
  // Up to and including the next line feed. At the end of input the text
  // read so far (possibly none) comes with the error kEndOfInput.
  std::pair<std::string, std::optional<Error>> ReadLine();
  // Bytes already buffered and not yet consumed.
  std::size_t Buffered() const { return end_ - start_; }
  Reader& Source() { return source_; }

 private:
  Status Fill();
  Reader& source_;
  std::string buffer_;
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

}  // namespace vorlan
