// A home directory for harnesses that drive code through files, held in
// memory so that an input costs no system call, and emptied for every input.
#pragma once

#include <string>
#include <string_view>

#include "os/file_system.h"

namespace vorlan::fuzz {

// The in-memory file system the scratch directory lives on.
const os::FileSystem& ScratchFileSystem();
// The directory, empty on return: every file of the last input is gone.
const std::string& FreshScratchDir();
// Writes `content` to `path`, replacing it.
void WriteScratchFile(const std::string& path, std::string_view content);
// The content of `path`, empty when there is none.
std::string ScratchFileOrEmpty(const std::string& path);

}  // namespace vorlan::fuzz
