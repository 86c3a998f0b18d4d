// Windows keeps no FIFOs in its file system (its pipes have a namespace of
// their own), so nothing is made and made() stays false.
#include "tests/support/unblocking_fifo.h"

namespace vorlan::test_support {

UnblockingFifo::UnblockingFifo(std::string path) : path_(std::move(path)) {}

UnblockingFifo::~UnblockingFifo() = default;

}  // namespace vorlan::test_support
