// The prompts on the user's terminal. One Terminal per process, with one
// buffered reader that every question and the option selector share, so
// that keys typed ahead are never lost between prompts.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/io.h"
#include "os/os_file.h"
#include "ui/console_keys.h"
#include "ui/option_selector.h"
#include "ui/prompter.h"

namespace vorlan::ui {

class Terminal final : public Prompter {
 public:
  // `in` may be null (nothing is interactive, reads end at once); a null
  // `out` discards the prompts.
  Terminal(os::OsFile* in, Writer* out);

  Result<bool> Confirm(const std::string& label) override;
  Result<std::string> ReadLine(const std::string& label) override;
  Result<std::string> ReadSecret(const std::string& label) override;
  Result<files::Backup> SelectBackup(const std::string& label,
                                     const std::vector<files::Backup>& backups) override;
  Result<std::string> SelectModel(const std::string& label,
                                  const std::vector<std::string>& models) override;
  Result<PluginAction> SelectPluginAction(const std::string& label) override;
  Result<std::vector<std::string>> SelectPlugins(
      const std::string& label, const std::vector<plugin::Preset>& presets) override;

  // The option selector with the console in raw mode for its duration.
  Result<std::vector<std::size_t>> runInteractiveOptions(const std::string& label,
                                                         const std::vector<std::string>& options,
                                                         SelectionMode mode);

  // The shared reader over `in`.
  BufferedReader& reader();

 private:
  Status Print(std::string_view text);
  // The secret as typed on the console, without echo.
  Result<std::string> ReadConsoleSecret(const std::string& label);

  os::OsFile* in_;
  Writer& out_;
  StringReader no_input_{""};
  std::optional<ConsoleKeys> keys_;
  std::optional<BufferedReader> reader_;
};

std::shared_ptr<Terminal> NewTerminal(os::OsFile* in, Writer* out);

// True when `in` is present and an interactive terminal.
bool isInteractive(const os::OsFile* in);

// A read line trimmed; the end of input after some text is no error.
Result<std::string> readLineResult(std::string_view answer, const std::optional<Error>& error);

}  // namespace vorlan::ui
