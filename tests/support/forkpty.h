// forkpty, which glibc declares in <pty.h> and macOS in <util.h>; the
// macOS toolchain's headers lack the latter, so it is declared here as
// libSystem exports it.
#pragma once

#if __has_include(<pty.h>)
#include <pty.h>
#elif __has_include(<util.h>)
#include <util.h>
#else
#include <sys/ioctl.h>
#include <sys/types.h>
#include <termios.h>

extern "C" pid_t forkpty(int* controller, char* name, struct termios* mode, struct winsize* size);
#endif
