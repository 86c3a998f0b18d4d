/*
 * Implements the in-memory reader, the failure-recording writer and the buffered reader.
 * BufferedReader keeps its unread bytes between start_ and end_. Its read methods drain that
 * window first and turn to the source only when it is empty, so they can be mixed without losing
 * or reordering bytes.
 */
#include "base/io.h"

#include <algorithm>
#include <cstring>

namespace vorlan {

Error EndOfInput() { return Error::WithCode(ErrorCode::kEndOfInput, "EOF"); }

Result<std::size_t> StringReader::Read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  if (position_ >= text_.size()) return EndOfInput();
  const std::size_t count = std::min(buffer.size(), text_.size() - position_);
  std::memcpy(buffer.data(), text_.data() + position_, count);
  position_ += count;
  return count;
}

Status WatchedWriter::Write(std::string_view data) {
  Status written = target_.Write(data);
  // Later failures are returned but not stored, so the earliest one stays.
  if (!written && !first_failure_) first_failure_ = written.error();
  return written;
}

Writer& OrDiscard(Writer* writer) {
  static DiscardWriter discard;
  return writer != nullptr ? *writer : discard;
}

BufferedReader::BufferedReader(Reader& source, std::size_t size)
    : source_(source), buffer_(size == 0 ? kDefaultSize : size, '\0') {}

Status BufferedReader::Fill() {
  // Emptied before the read, so that a failed read leaves nothing stale and the next call asks the
  // source again.
  start_ = 0;
  end_ = 0;
  VORLAN_TRY_ASSIGN(const std::size_t count, source_.Read(std::span(buffer_)));
  end_ = count;
  return Ok();
}

Result<std::size_t> BufferedReader::Read(std::span<char> buffer) {
  if (buffer.empty()) return std::size_t{0};
  if (start_ == end_) {
    // A large read skips the copy through the buffer.
    if (buffer.size() >= buffer_.size()) return source_.Read(buffer);
    VORLAN_TRY(Fill());
  }
  const std::size_t count = std::min(buffer.size(), end_ - start_);
  std::memcpy(buffer.data(), buffer_.data() + start_, count);
  start_ += count;
  return count;
}

Result<char> BufferedReader::ReadByte() {
  if (start_ == end_) VORLAN_TRY(Fill());
  // Relies on a successful Fill having brought in at least one byte.
  return buffer_[start_++];
}

std::pair<std::string, std::optional<Error>> BufferedReader::ReadLine() {
  std::string line;
  while (true) {
    if (start_ == end_) {
      // Input "ab" without a line feed comes back as "ab" plus the error.
      if (auto filled = Fill(); !filled) return {std::move(line), filled.error()};
    }
    const char* begin = buffer_.data() + start_;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', end_ - start_));
    if (newline != nullptr) {
      const std::size_t count = static_cast<std::size_t>(newline - begin) + 1;
      line.append(begin, count);
      start_ += count;
      return {std::move(line), std::nullopt};
    }
    // No line feed yet: the rest of the buffer joins the line, which can therefore outgrow the
    // buffer.
    line.append(begin, end_ - start_);
    start_ = end_;
  }
}

}  // namespace vorlan
