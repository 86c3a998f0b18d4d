// The hand-off of a verified download to the helper process that swaps
// the executable once the updating process has exited: the scheduler that
// starts the helper with a request (request.h).
#pragma once

#include "base/context.h"
#include "base/error.h"
#include "base/io.h"
#include "os/file_system.h"
#include "selfupdate/replacement/request.h"

namespace vorlan::selfupdate {

// Receives the staged file from the update client.
class Replacer {
 public:
  virtual ~Replacer() = default;
  // Uses TargetPath, StagedPath and RetryDuration of `req`; `out` and
  // `errOut` become the helper's streams.
  virtual Status Schedule(const Context& ctx, const ReplacementRequest& req, Writer& out,
                          Writer& errOut) const = 0;
};

// Copies the executable at TargetPath to a helper file, records the
// hand-off as "scheduled" and starts the helper without waiting for it.
// Up to the start nothing of it stays behind on failure; a helper that
// cannot start leaves the status "failed" for the next run to report.
Status scheduleReplacement(const Context& ctx, const ReplacementRequest& req, Writer& out,
                           Writer& errOut, const os::FileSystem& files = os::HostFileSystem());

class ReplacementScheduler final : public Replacer {
 public:
  Status Schedule(const Context& ctx, const ReplacementRequest& req, Writer& out,
                  Writer& errOut) const override;
};

}  // namespace vorlan::selfupdate
