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

  // Takes ownership of `handle` when `owned` is set.
  OsFile(NativeHandle handle, bool owned);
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
  bool owned_;
};

}  // namespace vorlan::os
