// Test support: a FIFO in place of a file that a reader must refuse. Should
// the reader open it and wait for a writer, this one comes, so that the
// reader sees an empty file and the test fails instead of hanging.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

namespace vorlan::os::testing {

class UnblockingFifo {
 public:
  explicit UnblockingFifo(std::string path) : path_(std::move(path)) {
    made_ = ::mkfifo(path_.c_str(), 0600) == 0;
    if (made_) writer_ = std::thread([this] { unblockReaders(); });
  }
  ~UnblockingFifo() {
    stop_ = true;
    if (writer_.joinable()) writer_.join();
  }
  UnblockingFifo(const UnblockingFifo&) = delete;
  UnblockingFifo& operator=(const UnblockingFifo&) = delete;

  bool made() const { return made_; }

 private:
  void unblockReaders() {
    while (!stop_) {
      // Succeeds only while somebody has the FIFO open for reading.
      const int descriptor = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (descriptor >= 0) ::close(descriptor);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  std::string path_;
  bool made_ = false;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace vorlan::os::testing
