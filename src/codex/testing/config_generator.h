// Valid config.toml files of the kinds users leave behind: comments,
// inline tables, dotted and quoted keys, arrays of tables, multi-line
// strings holding lines that look like headers, keys and our markers, a
// byte-order mark, carriage returns, and our two tables in every form TOML
// allows. Seeded, so a failing file can be made again.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorlan::codex {

class ConfigGenerator {
 public:
  explicit ConfigGenerator(std::uint32_t seed) : rng_(seed) {}

  std::string Next() {
    std::vector<std::string> root;
    std::vector<std::string> tables;
    const int users = number(0, 4);
    for (int i = 0; i < users; ++i) root.push_back(userRootItem(i));
    if (chance(50))
      root.push_back(pick(
          {"model = \"o3\"", "\"model\" = \"o3\"", "'model' = \"o3\"", "  model=\"o3\"   # mine"}));
    if (chance(25)) root.push_back("review_model = \"o3\"");
    if (chance(20)) root.push_back("model_provider = \"openai\"");
    addFeatures(root, tables);
    addProvider(root, tables);
    const int others = number(0, 3);
    for (int i = 0; i < others; ++i) tables.push_back(userTable(i));
    std::shuffle(root.begin(), root.end(), rng_);
    std::shuffle(tables.begin(), tables.end(), rng_);

    std::string content = chance(15) ? "\xEF\xBB\xBF" : "";
    for (const auto* part : {&root, &tables}) {
      for (const std::string& item : *part) content += item + "\n";
    }
    if (!chance(20)) return content;
    std::string crlf;
    for (char c : content) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return crlf;
  }

 private:
  bool chance(int percent) { return number(1, 100) <= percent; }
  int number(int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng_); }
  std::string pick(std::vector<std::string> options) {
    return options[static_cast<std::size_t>(number(0, static_cast<int>(options.size()) - 1))];
  }

  // Lines that would be ours if they stood outside a string.
  std::string trickyLines() {
    std::string lines;
    const int count = number(1, 4);
    for (int i = 0; i < count; ++i) {
      lines += pick({"model = \"inside\"", "[features]", "[model_providers.OpenAI]",
                     "goals = false", "name = \"x\"", "# >>> Mirap managed Codex config >>>",
                     "# <<< Mirap managed Codex config <<<", "  [ \"features\" ]"}) +
               "\n";
    }
    return lines;
  }

  std::string userRootItem(int i) {
    const std::string key = "user_" + std::to_string(i);
    switch (number(0, 8)) {
      case 0: return key + " = " + std::to_string(number(0, 99));
      case 1: return "\"user key " + std::to_string(i) + "\" = \"v = [x]\"";
      case 2: return key + ".sub = true";
      case 3: return key + " = { a = 1, b = \"x\" }";
      case 4: return key + " = [\n  \"[features]\",\n  2, # model = \"x\"\n]";
      case 5: return key + " = \"\"\"\n" + trickyLines() + "\"\"\"";
      case 6: return key + " = '''\n" + trickyLines() + "'''";
      case 7: return "# comment " + std::to_string(i) + " model = \"x\"";
      default: return "";
    }
  }

  std::vector<std::string> someKeys(const std::vector<std::string>& optional) {
    std::vector<std::string> keys;
    for (const std::string& key : optional) {
      if (chance(50)) keys.push_back(key);
    }
    return keys;
  }

  void addFeatures(std::vector<std::string>& root, std::vector<std::string>& tables) {
    const std::vector<std::string> keys =
        someKeys({"goals = false", "api_key_model_discovery = false", "user_flag = true"});
    switch (number(0, 4)) {
      case 0: return;
      case 1:
      case 2: {
        std::string table =
            pick({"[features]", "[ features ]", "[\"features\"] # mine", "['features']"});
        for (const std::string& key : keys) table += "\n" + key;
        tables.push_back(table);
        return;
      }
      case 3:
        for (const std::string& key : keys) root.push_back("features." + key);
        return;
      default: {
        std::string inline_table = "features = {";
        for (std::size_t i = 0; i < keys.size(); ++i) inline_table += (i ? ", " : " ") + keys[i];
        root.push_back(inline_table + " }");
      }
    }
  }

  void addProvider(std::vector<std::string>& root, std::vector<std::string>& tables) {
    // Codex refuses a provider table without a name.
    std::vector<std::string> keys = {"name = \"Mine\""};
    for (const std::string& key : someKeys({"base_url = \"http://127.0.0.1:9/v1\"",
                                            "request_max_retries = 4", "env_key = \"MINE\""})) {
      keys.push_back(key);
    }
    std::shuffle(keys.begin(), keys.end(), rng_);
    switch (number(0, 5)) {
      case 0: return;
      case 1:
      case 2: {
        std::string table =
            pick({"[model_providers.OpenAI]", "[ model_providers . OpenAI ] # relay",
                  "[model_providers.\"OpenAI\"]", "['model_providers'.OpenAI]"});
        if (chance(30)) table += "\n# my provider";
        for (const std::string& key : keys) table += "\n" + key;
        tables.push_back(table);
        return;
      }
      case 3:
        for (const std::string& key : keys) root.push_back("model_providers.OpenAI." + key);
        return;
      case 4: {
        std::string table = "[model_providers]";
        for (const std::string& key : keys) table += "\nOpenAI." + key;
        tables.push_back(table);
        return;
      }
      default:
        tables.push_back(
            "[model_providers]\nOpenAI = { name = \"Mine\", request_max_retries = 4 }");
    }
  }

  std::string userTable(int i) {
    switch (number(0, 3)) {
      case 0: return "[user_table_" + std::to_string(i) + "]\nk = 1\nnested.deep = \"x\"";
      case 1: return "[[user_list]]\nq = " + std::to_string(i) + "\n\n[[user_list]]\nq = 0";
      case 2: return "[profiles.p" + std::to_string(i) + "]\nmodel = \"o3\"";
      default:
        return "[\"user table " + std::to_string(i) + "\"]  # with a comment\ntext = '''\n" +
               trickyLines() + "'''";
    }
  }

  std::mt19937 rng_;
};

}  // namespace vorlan::codex
