// The content tool's "config" commands: build a configuration file from a folder of Lua
// tables, and print one entry of such a file.
#pragma once

#include <ostream>
#include <string>
#include <vector>

// args are the words after "config". Returns the process exit code: 0 done, 1 failed,
// 2 usage error. Output goes to std::cout, messages to std::cerr.
int RunConfigCommand(const std::vector<std::string>& args);
// The same with the streams given.
int RunConfigCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
