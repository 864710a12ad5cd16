/*
 * Prints hashed file names and applies the resource byte transform to one file. Both commands copy
 * the setting they need, let a leading --key or --value replace the copy, and take the remaining
 * words as operands. The overloads without streams forward to the others with std::cout and
 * std::cerr.
 */
#include "UtilCommands.h"

#include <charconv>
#include <exception>
#include <iostream>

#include "engine/runtime/Files.h"
#include "shell/util/Util.h"

using LuaFramework::AppSettings;
using LuaFramework::Util;

int RunHashCommand(const std::vector<std::string>& args, const AppSettings& settings,
                   std::ostream& out, std::ostream& err) {
  std::string key = settings.md5FileNameKey;
  size_t i = 0;
  // Recognised only as the first word; further on, "--key" is hashed like any other name.
  if (i < args.size() && args[i] == "--key") {
    if (i + 1 >= args.size()) {
      err << "hash: --key needs a value\n";
      return 2;
    }
    key = args[i + 1];
    i += 2;
  }
  if (i >= args.size()) {
    err << "usage: hash [--key K] NAME...\n";
    return 2;
  }
  for (; i < args.size(); ++i) out << Util::md5FileName(key, args[i]) << '\n';
  return 0;
}

int RunHashCommand(const std::vector<std::string>& args, const AppSettings& settings) {
  return RunHashCommand(args, settings, std::cout, std::cerr);
}

int RunTransformCommand(const std::vector<std::string>& args, const AppSettings& settings,
                        std::ostream& /*out*/, std::ostream& err) {
  int32_t value = settings.encryptionValue;
  size_t i = 0;
  if (i < args.size() && args[i] == "--value") {
    const std::string text = i + 1 < args.size() ? args[i + 1] : "";
    const char* end = text.data() + text.size();
    // Leftover characters, as in "12x", leave ptr short of the end, and a number beyond 32 bits
    // sets ec.
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
      err << "transform: --value needs a 32-bit integer, got '" << text << "'\n";
      return 2;
    }
    i += 2;
  }
  // Cannot wrap around: i is 2 only when both words of the option were there.
  if (args.size() - i != 2) {
    err << "usage: transform [--value E] IN OUT\n";
    return 2;
  }
  const std::string& in = args[i];
  const std::string& target = args[i + 1];
  engine::Result<std::string> read = engine::ReadFileBytes(in);
  if (!read) {
    err << "transform: cannot read " << in << '\n';
    return 1;
  }
  std::string& bytes = *read;
  // IN has been read whole before OUT is written, so both may name the same file. An exception
  // from either step becomes return code 1.
  try {
    Util::EncryptionOrDecryption(
        std::span<uint8_t>(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()), value,
        settings.encryptionDivisor1, settings.encryptionDivisor2);
    if (engine::Result<void> saved = Util::SaveFile(target, bytes); !saved) {
      err << "transform: " << saved.error() << '\n';
      return 1;
    }
  } catch (const std::exception& e) {
    err << "transform: " << e.what() << '\n';
    return 1;
  }
  return 0;
}

int RunTransformCommand(const std::vector<std::string>& args, const AppSettings& settings) {
  return RunTransformCommand(args, settings, std::cout, std::cerr);
}
