#include "selfupdate/replacement/files.h"

namespace vorlan::selfupdate {

Status copyToStableFile(os::File& source, os::File& copy) {
  Status copied = os::CopyContent(source, copy);
  if (copied) copied = copy.Sync();
  Status closed = copy.Close();
  if (!copied) return copied;
  return closed;
}

}  // namespace vorlan::selfupdate
