// Splitting a content-tool command's words into positional arguments and "--name value"
// options, with the same messages for every command.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

struct CommandOption {
  const char* name;  // "--version"
  std::optional<std::string>* value;
};

// Fills the options' values and `positional`; on an unknown option or a missing value writes
// "<command>: ..." and the usage to err and gives false.
inline bool ParseCommandArgs(const std::string& command, const std::vector<std::string>& args,
                             const std::vector<CommandOption>& options,
                             std::vector<std::string>& positional, const char* usage,
                             std::ostream& err) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::optional<std::string>* target = nullptr;
    for (const CommandOption& o : options)
      if (a == o.name) target = o.value;
    if (target) {
      if (i + 1 >= args.size()) {
        err << command << ": " << a << " needs a value\n" << usage;
        return false;
      }
      *target = args[++i];
    } else if (a.starts_with("--")) {
      err << command << ": unknown option " << a << "\n" << usage;
      return false;
    } else {
      positional.push_back(a);
    }
  }
  return true;
}
