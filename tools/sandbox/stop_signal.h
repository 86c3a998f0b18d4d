// Stopping the sandbox on SIGTERM or SIGINT from its main thread rather
// than inside a signal handler.
#pragma once

namespace vorlan::sandbox {

// Holds both signals back in the calling thread and in every thread it
// starts afterwards; call before starting any.
void BlockStopSignals();
// Waits until one of them arrives and returns its number.
int WaitForStopSignal();
// Sends the process SIGTERM, so that WaitForStopSignal returns.
void RaiseStopSignal();

}  // namespace vorlan::sandbox
