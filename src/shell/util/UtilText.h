// Util's log lines (the info line behind the version record's reporter switch), string
// helpers and random numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace LuaFramework {

class UtilText {
 public:
  // An info line only when AppConst.VersionInfo exists and its openReporter is on.
  static void Log(std::string_view text);
  static void LogWarning(std::string_view text);
  static void LogError(std::string_view text);

  // Every space U+0020 replaced by U+00A0, so text widgets do not break lines there.
  static std::string NonBreakingSpace(std::string_view text);
  // The length of the UTF-8 text in bytes.
  static int GetByteLength(std::string_view text);
  // The character (code point) at index, counted from 0, as a string; "" for an absent or
  // empty text. An index outside the text throws. A byte that starts no well-formed UTF-8
  // sequence counts as one character on its own.
  static std::string GetCharAt(const std::optional<std::string>& text, int index);

  // Uniform in [n, m); n when m <= n (no value lies between).
  static int RandomInt(int n, int m);
  // Uniform in [n, m], both ends included.
  static float RandomFloat(float n, float m);
};

}  // namespace LuaFramework
