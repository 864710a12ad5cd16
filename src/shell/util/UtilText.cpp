/*
 * Backs the logging calls, UTF-8 string helpers and random draws that scripts reach through Util,
 * and registers them there at the end. The info line is gated by the published version record,
 * while warnings and errors go straight to the engine's log. Character lookup walks the bytes with
 * one sequence test, so malformed input is stepped over byte by byte rather than refused. Both
 * random functions draw from one generator, the only state kept here.
 */
#include "shell/util/UtilText.h"

#include <random>
#include <stdexcept>

#include "engine/reflect/Bind.h"
#include "engine/runtime/Log.h"
#include "shell/settings/AppConst.h"
#include "shell/settings/VersionConfig.h"
#include "shell/util/Util.h"

namespace LuaFramework {

namespace {

// Seeded at the first draw and shared by RandomInt and RandomFloat. No lock guards it, so draws
// belong on one thread.
std::mt19937_64& Generator() {
  static std::mt19937_64 gen{std::random_device{}()};
  return gen;
}

// Bytes of the well-formed UTF-8 sequence starting at s[i]; 1 for a byte that starts none.
size_t SequenceAt(std::string_view s, size_t i) {
  const auto c = static_cast<unsigned char>(s[i]);
  // C0 and C1 could only begin overlong forms and F5 upwards would pass U+10FFFF, so they count as
  // single bytes, as does a stray continuation byte (80 to BF).
  const size_t len = c < 0x80                 ? 1
                     : c >= 0xC2 && c <= 0xDF ? 2
                     : c >= 0xE0 && c <= 0xEF ? 3
                     : c >= 0xF0 && c <= 0xF4 ? 4
                                              : 1;
  // A sequence cut off by the end of the text counts as one byte, which also keeps the loop below
  // inside s.
  if (len == 1 || i + len > s.size()) return 1;
  for (size_t k = 1; k < len; ++k)
    if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return 1;
  return len;
}

}  // namespace

void UtilText::Log(std::string_view text) {
  const auto& info = AppConst::VersionInfo;
  if (info && info->openReporter) engine::Log::Info(text);
}

void UtilText::LogWarning(std::string_view text) { engine::Log::Warning(text); }

void UtilText::LogError(std::string_view text) { engine::Log::Error(text); }

std::string UtilText::NonBreakingSpace(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // The bytes of a multi-byte character are all 0x80 or above, so the test cannot hit inside one.
  // Each space adds one byte to the length.
  for (char c : text)
    if (c == ' ')
      out += "\xC2\xA0";
    else
      out += c;
  return out;
}

int UtilText::GetByteLength(std::string_view text) { return static_cast<int>(text.size()); }

std::string UtilText::GetCharAt(const std::optional<std::string>& text, int index) {
  if (!text || text->empty()) return {};
  const std::string_view s(*text);
  int n = 0;
  // i counts bytes and n characters: in "a中b" index 2 steps over 1 and then 3 bytes and finds b at
  // byte 4. A negative index matches nothing and ends in the throw.
  for (size_t i = 0; i < s.size(); ++n) {
    const size_t len = SequenceAt(s, i);
    if (n == index) return std::string(s.substr(i, len));
    i += len;
  }
  throw std::out_of_range("GetCharAt: index " + std::to_string(index) + " is outside the text of " +
                          std::to_string(n) + " characters");
}

int UtilText::RandomInt(int n, int m) {
  // The distribution needs a lower bound not above its upper one. Past this line m > n, so m - 1
  // cannot overflow either.
  if (m <= n) return n;
  return std::uniform_int_distribution<int>(n, m - 1)(Generator());
}

float UtilText::RandomFloat(float n, float m) {
  // A draw over 2^24 + 1 equally spaced steps, so both ends can come out.
  constexpr uint32_t kSteps = 1u << 24;
  const uint32_t k = std::uniform_int_distribution<uint32_t>(0, kSteps)(Generator());
  // Returned as given, since n + (m - n) can round to something other than m.
  if (k == kSteps) return m;
  return n + (m - n) * (static_cast<float>(k) / static_cast<float>(kSteps));
}

// Adds to the Util registration of the utilities.
GS_REGISTRATION {
  using Text = std::string;
  engine::reflect::ClassBuilder<Util>("Util")
      .Method("Log", [](Text text) { UtilText::Log(text); }, {"text"})
      .Doc("An info line, written only when the version record's openReporter is on")
      .Method("LogWarning", [](Text text) { UtilText::LogWarning(text); }, {"text"})
      .Doc("A warning line")
      .Method("LogError", [](Text text) { UtilText::LogError(text); }, {"text"})
      .Doc("An error line")
      .Method("NonBreakingSpace", [](Text text) { return UtilText::NonBreakingSpace(text); },
              {"text"})
      .Doc("The text with every space replaced by a no-break space (U+00A0)")
      .Method("GetByteLength", [](Text text) { return UtilText::GetByteLength(text); }, {"text"})
      .Doc("The length of the text in UTF-8 bytes")
      // text is taken as any value so that nil (an absent text) reaches the member.
      .Method("GetCharAt",
              [](const engine::reflect::Value& text, int index) {
                if (text.IsNil()) return std::string();
                if (const auto* bytes = text.As<engine::reflect::Bytes>())
                  return UtilText::GetCharAt(bytes->data, index);
                const std::string* s = text.As<std::string>();
                if (!s) throw std::invalid_argument("GetCharAt: text must be a string or nil");
                return UtilText::GetCharAt(*s, index);
              },
              {"text", "index"})
      .Doc("The character at index (from 0) as a string; \"\" for nil or \"\"; raises outside")
      .Method("RandomInt", &UtilText::RandomInt, {"n", "m"})
      .Doc("A uniformly drawn integer with n <= result < m (n when m <= n)")
      .Method("RandomFloat", &UtilText::RandomFloat, {"n", "m"})
      .Doc("A uniformly drawn number with n <= result <= m");
}

}  // namespace LuaFramework
