/*
 * A background thread keeps opening the FIFO for writing and closing it again, which releases a
 * reader stuck in open and gives it end of file. The destructor stops and joins that thread.
 */
#include "tests/support/unblocking_fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

namespace vorlan::test_support {

UnblockingFifo::UnblockingFifo(std::string path) : path_(std::move(path)) {
  // mkfifo fails on an existing path; then no thread starts.
  made_ = ::mkfifo(path_.c_str(), 0600) == 0;
  if (made_) writer_ = std::thread([this] { unblockReaders(); });
}

UnblockingFifo::~UnblockingFifo() {
  stop_ = true;
  if (writer_.joinable()) writer_.join();
}

void UnblockingFifo::unblockReaders() {
  while (!stop_) {
    // Succeeds only while somebody has the FIFO open for reading.
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor >= 0) ::close(descriptor);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace vorlan::test_support
