/*
 * Packs a tree of .lua files into one keyed configuration file, and prints a single entry of such
 * a file. Both directions share ParseNumberKey, so 12.lua, stored under the number 12, is found
 * again by asking for "12". Build gathers the entries in a writer and saves once at the end, so an
 * unreadable file or a bad key stops it before the output is saved. Messages go to the given error
 * stream and the outcome is the exit code.
 */
#include "ConfigCommands.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <set>
#include <system_error>

#include "shell/content/ContentFiles.h"
#include "shell/util/LuaConfigReader.h"
#include "shell/util/LuaConfigWriter.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* USAGE =
    "usage: gameshell-content config build DIR OUT   make a configuration file of every .lua "
    "file under DIR\n"
    "       gameshell-content config get FILE KEY    print the text of KEY (digits try the "
    "number key first)\n";

// A run of decimal digits that fits a stored number key.
std::optional<uint32_t> ParseNumberKey(const std::string& text) {
  // 4294967295 has ten digits, so longer text is refused, which also keeps the 64-bit sum from
  // overflowing. 4294967296 passes here and is caught by the last comparison. Leading zeros count
  // towards the ten.
  if (text.empty() || text.size() > 10) return std::nullopt;
  uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  if (value > UINT32_MAX) return std::nullopt;
  return static_cast<uint32_t>(value);
}

// ParseNumberKey gives nothing both for text that is not digits and for a number too large. Build
// needs to tell these apart: the first is a string key, the second an error.
bool AllDigits(const std::string& text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

int Build(const std::string& dirArg, const std::string& outArg, std::ostream& out,
          std::ostream& err) {
  const fs::path dir(dirArg);
  std::error_code ec;
  if (!fs::is_directory(dir, ec)) {
    err << "config build: " << dirArg << " is not a folder\n";
    return 1;
  }

  // Sorted by relative path so the same folder always gives the same bytes.
  std::vector<std::pair<std::string, fs::path>> files;
  // A failed step ends the loop and leaves ec set, so a half-listed tree is reported below instead
  // of giving a smaller file.
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    // A separate error code lets an entry whose type cannot be read be skipped without ending the
    // walk. The extension test is case-sensitive, and a file named just ".lua" has no extension,
    // so it is skipped as well.
    if (!it->is_regular_file(typeEc) || it->path().extension() != ".lua") continue;
    // The generic form uses '/' on each platform, so the keys do not depend on where the build
    // ran.
    files.emplace_back(it->path().lexically_relative(dir).generic_string(), it->path());
  }
  if (ec) {
    err << "config build: cannot list " << dirArg << ": " << ec.message() << "\n";
    return 1;
  }
  std::sort(files.begin(), files.end());

  LuaConfigWriter writer;
  std::set<uint32_t> numberKeys;
  for (const auto& [rel, path] : files) {
    const std::string base = rel.substr(0, rel.size() - 4);  // without ".lua"
    LuaConfigKey key = base;
    // Only a top-level file name of digits is a number key; "sub/12" stays a string.
    if (AllDigits(base)) {
      const std::optional<uint32_t> n = ParseNumberKey(base);
      if (!n) {
        err << "config build: " << rel << ": number key past 4294967295\n";
        return 1;
      }
      // Different names can mean the same number: 12.lua and 012.lua both give 12.
      if (!numberKeys.insert(*n).second) {
        err << "config build: " << rel << ": number key " << *n << " given twice\n";
        return 1;
      }
      // A double holds each 32-bit integer exactly, so the conversion cannot merge two keys.
      key = static_cast<double>(*n);
    } else if (base.size() > LuaConfigWriter::MAX_KEY_BYTES) {
      err << "config build: " << rel << ": key of " << base.size() << " bytes, at most "
          << LuaConfigWriter::MAX_KEY_BYTES << " allowed\n";
      return 1;
    }
    const engine::Result<std::string> text = engine::ReadFileBytes(path);
    if (!text) {
      err << "config build: cannot read " << path.string() << "\n";
      return 1;
    }
    writer.AddData(key, *text);
  }

  if (engine::Result<void> saved = writer.SaveToFile(outArg); !saved) {
    err << "config build: cannot write " << outArg << ": " << saved.error() << "\n";
    return 1;
  }
  out << "config build: " << files.size() << " entries, " << writer.FileSize() << " bytes -> "
      << outArg << "\n";
  return 0;
}

int Get(const std::string& fileArg, const std::string& keyArg, std::ostream& out,
        std::ostream& err) {
  engine::Result<std::string> data = engine::ReadFileBytes(fileArg);
  if (!data) {
    err << "config get: cannot read " << fileArg << "\n";
    return 1;
  }
  // The reader reports bad data by throwing. What Find returns is a view, so it is written out
  // while the reader is still alive.
  try {
    const LuaConfigReader reader(std::move(*data));
    std::optional<std::string_view> text;
    // "007" is first looked up as the number 7 and, if that is missing, as the string "007".
    // Digits too large for a number key go straight to the string lookup.
    if (const std::optional<uint32_t> n = ParseNumberKey(keyArg)) {
      text = reader.Find(static_cast<double>(*n));
    }
    if (!text) text = reader.Find(keyArg);
    if (!text) {
      err << "config get: no entry \"" << keyArg << "\" in " << fileArg << "\n";
      return 1;
    }
    // The text exactly as stored, so the output can be redirected back into a file.
    out.write(text->data(), static_cast<std::streamsize>(text->size()));
    out.flush();
    return 0;
  } catch (const std::exception& e) {
    err << "config get: " << fileArg << ": " << e.what() << "\n";
    return 1;
  }
}

}  // namespace

int RunConfigCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 3 && args[0] == "build") return Build(args[1], args[2], out, err);
  if (args.size() == 3 && args[0] == "get") return Get(args[1], args[2], out, err);
  err << USAGE;
  return 2;
}

int RunConfigCommand(const std::vector<std::string>& args) {
  return RunConfigCommand(args, std::cout, std::cerr);
}
