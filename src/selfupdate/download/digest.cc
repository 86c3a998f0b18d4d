#include "selfupdate/download/digest.h"

#include <string_view>
#include <utility>

namespace vorlan::selfupdate {

Result<std::unique_ptr<DownloadDigest>> DownloadDigest::Start() {
  VORLAN_TRY_ASSIGN(crypto::Sha256 sha, crypto::Sha256::Create());
  std::unique_ptr<DownloadDigest> digest(new DownloadDigest(std::move(sha)));
  digest->worker_ = std::thread([raw = digest.get()] { raw->Hash(); });
  return digest;
}

DownloadDigest::DownloadDigest(crypto::Sha256 sha) : sha_(std::move(sha)) {
  for (std::unique_ptr<char[]>& buffer : buffers_) buffer = std::make_unique<char[]>(kBufferSize);
}

DownloadDigest::~DownloadDigest() {
  {
    const std::lock_guard lock(mutex_);
    closing_ = true;
    queued_.clear();
  }
  changed_.notify_all();
  if (worker_.joinable()) worker_.join();
}

std::span<char> DownloadDigest::NextBuffer() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_[next_]; });
  return {buffers_[next_].get(), kBufferSize};
}

void DownloadDigest::Submit(std::size_t filled) {
  {
    const std::lock_guard lock(mutex_);
    busy_[next_] = true;
    queued_.emplace_back(next_, filled);
  }
  changed_.notify_all();
  next_ = (next_ + 1) % kBufferCount;
}

Result<std::string> DownloadDigest::Finish() {
  {
    std::unique_lock lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  worker_.join();
  if (failure_) return *failure_;
  return std::move(*sha_).Finish();
}

void DownloadDigest::Hash() {
  for (;;) {
    std::pair<std::size_t, std::size_t> piece;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [this] { return !queued_.empty() || closing_; });
      if (queued_.empty()) return;
      piece = queued_.front();
      queued_.pop_front();
    }
    // A failure stops the hashing; the buffers are still handed back.
    Status hashed =
        failure_ ? Ok() : sha_->Update(std::string_view(buffers_[piece.first].get(), piece.second));
    {
      const std::lock_guard lock(mutex_);
      if (!hashed) failure_ = hashed.error();
      busy_[piece.first] = false;
    }
    changed_.notify_all();
  }
}

}  // namespace vorlan::selfupdate
