// Test helper: runs the helper's swap and ends itself at once, with status
// kKilledStatus and no clean-up of any kind, just before its Nth
// file-system call, as a user or the system may kill it at any moment.
// Usage: replacement_crash_swapper N links|copies ARGS...
// With "copies" the file system has no hard links, so the backup is a copy.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "os/file_system.h"
#include "os/testing/faulty_file_system.h"
#include "selfupdate/replacement/helper.h"

namespace {

using namespace vorlan;

// What the swapper ends with when it ends itself.
constexpr int kKilledStatus = 86;

class KillingFileSystem final : public os::FileSystem {
 public:
  KillingFileSystem(const os::FileSystem& inner, long kill_at) : inner_(inner), kill_at_(kill_at) {}

  Result<os::FileInfo> Lstat(std::string_view path) const override {
    Step();
    return inner_.Lstat(path);
  }
  Result<os::FileInfo> Stat(std::string_view path) const override {
    Step();
    return inner_.Stat(path);
  }
  Result<std::unique_ptr<os::File>> OpenForReading(std::string_view path) const override {
    Step();
    return Wrap(inner_.OpenForReading(path));
  }
  Result<std::unique_ptr<os::File>> CreateTemp(std::string_view dir,
                                               std::string_view prefix) const override {
    Step();
    return Wrap(inner_.CreateTemp(dir, prefix));
  }
  Result<std::unique_ptr<os::File>> CreateExclusive(std::string_view path,
                                                    os::FileMode mode) const override {
    Step();
    return Wrap(inner_.CreateExclusive(path, mode));
  }
  Result<std::string> ResolveLinks(std::string_view path) const override {
    Step();
    return inner_.ResolveLinks(path);
  }
  Status Rename(std::string_view from, std::string_view to) const override {
    Step();
    return inner_.Rename(from, to);
  }
  Status RenameNoReplace(std::string_view from, std::string_view to) const override {
    Step();
    return inner_.RenameNoReplace(from, to);
  }
  Status Link(std::string_view from, std::string_view to) const override {
    Step();
    return inner_.Link(from, to);
  }
  Status Remove(std::string_view path) const override {
    Step();
    return inner_.Remove(path);
  }
  Status Mkdir(std::string_view path, os::FileMode mode) const override {
    Step();
    return inner_.Mkdir(path, mode);
  }
  Result<std::vector<std::string>> ReadDirNames(std::string_view dir) const override {
    Step();
    return inner_.ReadDirNames(dir);
  }
  Status SyncDirectory(std::string_view dir) const override {
    Step();
    return inner_.SyncDirectory(dir);
  }

  void Step() const {
    if (++calls_ == kill_at_) std::_Exit(kKilledStatus);
  }

 private:
  class KillingFile final : public os::File {
   public:
    KillingFile(const KillingFileSystem& owner, std::unique_ptr<os::File> file)
        : owner_(owner), file_(std::move(file)) {}
    const std::string& Name() const override { return file_->Name(); }
    Result<std::size_t> Read(std::span<char> buffer) override {
      owner_.Step();
      return file_->Read(buffer);
    }
    Status Write(std::string_view data) override {
      owner_.Step();
      return file_->Write(data);
    }
    Status Chmod(os::FileMode mode) override {
      owner_.Step();
      return file_->Chmod(mode);
    }
    Status Sync() override {
      owner_.Step();
      return file_->Sync();
    }
    Status Close() override {
      owner_.Step();
      return file_->Close();
    }

   private:
    const KillingFileSystem& owner_;
    std::unique_ptr<os::File> file_;
  };

  Result<std::unique_ptr<os::File>> Wrap(Result<std::unique_ptr<os::File>> file) const {
    if (!file) return file;
    return std::unique_ptr<os::File>(std::make_unique<KillingFile>(*this, std::move(*file)));
  }

  const os::FileSystem& inner_;
  long kill_at_;
  mutable long calls_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s N links|copies ARGS...\n", argv[0]);
    return 2;
  }
  const long killAt = std::strtol(argv[1], nullptr, 10);
  os::test_support::FaultyFileSystem withoutLinks;
  withoutLinks.Fail(os::test_support::Op::kLink);
  const bool copies = std::string(argv[2]) == "copies";
  const KillingFileSystem files(
      copies ? static_cast<const os::FileSystem&>(withoutLinks) : os::HostFileSystem(), killAt);
  const std::vector<std::string> args(argv + 3, argv + argc);
  Result<selfupdate::ReplacementRequest> req = selfupdate::parseReplacementArgs(args);
  Status replaced =
      req ? selfupdate::RunReplacement(Context::Background(), *req, OrDiscard(nullptr),
                                       OrDiscard(nullptr), {.Files = &files})
          : Status(req.error());
  if (!replaced) {
    std::fprintf(stderr, "%s\n", replaced.error().Message().c_str());
    return 1;
  }
  return 0;
}
