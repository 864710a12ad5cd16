// A compiled regular expression over UTF-8 text (PCRE2, JIT-compiled where the machine
// allows), made once and matched many times on the UI thread. Invalid UTF-8 in a subject
// never matches instead of failing the call.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace EmojiText {

class RegexPattern {
 public:
  struct Options {
    bool dotAll = false;    // a dot also matches line breaks
    bool caseless = false;  // letters match either case
  };
  // Throws std::invalid_argument when the pattern does not compile (a fault in our code).
  RegexPattern(std::string_view pattern, Options options);
  ~RegexPattern();
  RegexPattern(const RegexPattern&) = delete;
  RegexPattern& operator=(const RegexPattern&) = delete;

  // One match: byte offsets into the subject of the whole match and of group 1 (empty when
  // the pattern has none).
  struct Match {
    size_t begin = 0, end = 0;
    size_t groupBegin = 0, groupEnd = 0;
  };
  // Calls found for each match, left to right, without overlaps; an empty match moves on by
  // one character.
  void ForEachMatch(std::string_view subject, const std::function<void(const Match&)>& found) const;
  // The subject with every match taken out.
  std::string RemoveAll(std::string_view subject) const;
  // Code points of the subject outside every match.
  int CountOutside(std::string_view subject) const;
  bool jitCompiled() const { return jit_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  bool jit_ = false;
};

}  // namespace EmojiText
