// Splitting a content-tool command's words into positional arguments and "--name value"
// options, with the same messages for every command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "engine/runtime/Result.h"

struct CommandOption {
  const char* name;  // "--version"
  std::optional<std::string>* value;
  bool* flag = nullptr;  // instead of value: an option without a value, set when given
};

// Fills the options' values and gives the positional arguments; on an unknown option or a
// missing value fails with "<command>: ...\n" and the usage.
inline engine::Result<std::vector<std::string>> ParseCommandArgs(
    const std::string& command, const std::vector<std::string>& args,
    const std::vector<CommandOption>& options, const char* usage) {
  using R = engine::Result<std::vector<std::string>>;
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string>* target = nullptr;
    bool* flag = nullptr;
    for (const CommandOption& o : options)
      if (a == o.name) {
        target = o.value;
        flag = o.flag;
      }
    if (flag) {
      *flag = true;
    } else if (target) {
      if (i + 1 >= args.size()) return R::Fail(command + ": " + a + " needs a value\n" + usage);
      *target = args[++i];
    } else if (a.starts_with("--")) {
      return R::Fail(command + ": unknown option " + a + "\n" + usage);
    } else {
      positional.push_back(a);
    }
  }
  return positional;
}
