// The console set up for the program's text for as long as the program
// runs. On Windows its output and input code pages become UTF-8, so that the
// Chinese prompts and reports show as written; a terminal elsewhere takes
// the bytes as they are, and nothing changes. The console is shared with the
// shell that started the program, so it is put back as it was when the
// guard goes, and also when Ctrl-C, Ctrl-Break or closing the window ends
// the program.
#pragma once

namespace vorlan::os {

class ConsoleSetup final {
 public:
  ~ConsoleSetup();
  ConsoleSetup(const ConsoleSetup&) = delete;
  ConsoleSetup& operator=(const ConsoleSetup&) = delete;

 private:
  friend ConsoleSetup PrepareConsole();
  ConsoleSetup() = default;
};

// Once, at the start of the program. Without a console it does nothing.
[[nodiscard]] ConsoleSetup PrepareConsole();

}  // namespace vorlan::os
