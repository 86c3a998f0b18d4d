// Test support: a FIFO in place of a file that a reader must refuse. Should
// the reader open it and wait for a writer, this one comes, so that the
// reader sees an empty file and the test fails instead of hanging. Only
// hosts whose file system has FIFOs make one (HostHasFifos).
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace vorlan::test_support {

class UnblockingFifo {
 public:
  explicit UnblockingFifo(std::string path);
  ~UnblockingFifo();
  UnblockingFifo(const UnblockingFifo&) = delete;
  UnblockingFifo& operator=(const UnblockingFifo&) = delete;

  bool made() const { return made_; }

 private:
  void unblockReaders();

  std::string path_;
  bool made_ = false;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

}  // namespace vorlan::test_support
