// Files of the host as the program's readers and writers. Child processes
// get the real descriptor when a stream is one of these.
#pragma once

#include <cstdint>
#include <memory>

#include "base/error.h"
#include "base/io.h"

namespace vorlan::os {

class OsFile final : public Reader, public Writer {
 public:
  using NativeHandle = std::intptr_t;

  // The process's own streams; never closed by the program.
  static OsFile& Stdin();
  static OsFile& Stdout();
  static OsFile& Stderr();

  // Whether the file closes its handle when it goes.
  enum class Ownership { kOwned, kBorrowed };

  OsFile(NativeHandle handle, Ownership ownership);
  ~OsFile() override;
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;

  Result<std::size_t> Read(std::span<char> buffer) override;
  Status Write(std::string_view data) override;

  NativeHandle Handle() const { return handle_; }
  // Whether the handle is an interactive terminal (console on Windows).
  bool IsTerminal() const;

 private:
  NativeHandle handle_;
  Ownership ownership_;
};

}  // namespace vorlan::os
