// The digest of a download, computed on a second thread while the first
// one receives and writes: hashing then costs the download no time of its
// own. Buffers go round between the two threads, so memory stays bounded
// by kBufferCount * kBufferSize whatever the size of the download.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "base/error.h"
#include "crypto/sha256.h"

namespace vorlan::selfupdate {

class DownloadDigest {
 public:
  static constexpr std::size_t kBufferCount = 4;
  static constexpr std::size_t kBufferSize = 256 * 1024;

  static Result<std::unique_ptr<DownloadDigest>> Start();
  // Stops the hashing thread, whatever it was doing.
  ~DownloadDigest();
  DownloadDigest(const DownloadDigest&) = delete;
  DownloadDigest& operator=(const DownloadDigest&) = delete;

  // The next buffer to fill, once the hashing thread is done with it.
  std::span<char> NextBuffer();
  // Hands over the first `filled` bytes of the buffer NextBuffer gave.
  void Submit(std::size_t filled);
  // The SHA-256 of everything submitted, in order; the first failure of
  // the hashing otherwise.
  Result<std::string> Finish();

 private:
  explicit DownloadDigest(crypto::Sha256 sha);
  void Hash();

  std::optional<crypto::Sha256> sha_;  // the hashing thread's alone until Finish
  std::array<std::unique_ptr<char[]>, kBufferCount> buffers_;
  std::size_t next_ = 0;  // the buffer NextBuffer hands out

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::pair<std::size_t, std::size_t>> queued_;  // buffer, filled
  std::array<bool, kBufferCount> busy_{};
  bool closing_ = false;
  std::optional<Error> failure_;
  std::thread worker_;
};

}  // namespace vorlan::selfupdate
