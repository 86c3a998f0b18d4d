// What a managed write did, for the workflows that undo it.
#pragma once

#include <string>

namespace vorlan::files {

// What a write did: the path written, the backup taken ("" when the file
// did not exist), and whether the file may differ from before. Meaningful
// also when the write failed.
struct WriteState {
  std::string Path;
  std::string Backup;
  bool Changed = false;
  friend bool operator==(const WriteState&, const WriteState&) = default;
};

}  // namespace vorlan::files
