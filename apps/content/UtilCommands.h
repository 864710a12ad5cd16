// The content tool's "hash" and "transform" commands: hashed content file names and the
// resource byte transform, with the same keys as the client.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "shell/settings/AppSettings.h"

// hash [--key K] NAME...: prints md5FileName of each NAME, one a line; the key is --key's
// or the settings' md5FileNameKey. args are the words after "hash". Returns 0 done,
// 2 usage error.
int RunHashCommand(const std::vector<std::string>& args, const LuaFramework::AppSettings& settings);
int RunHashCommand(const std::vector<std::string>& args, const LuaFramework::AppSettings& settings,
                   std::ostream& out, std::ostream& err);

// transform [--value E] IN OUT: applies the byte transform to file IN and writes OUT; the
// value is --value's or the settings' encryptionValue, the divisors are the settings'.
// Returns 0 done, 1 failed (IN unreadable, OUT unwritable), 2 usage error.
int RunTransformCommand(const std::vector<std::string>& args,
                        const LuaFramework::AppSettings& settings);
int RunTransformCommand(const std::vector<std::string>& args,
                        const LuaFramework::AppSettings& settings, std::ostream& out,
                        std::ostream& err);
