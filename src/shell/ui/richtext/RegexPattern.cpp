/*
 * Compiles a UTF-8 pattern once with PCRE2 and runs it over whole subjects. ForEachMatch holds the
 * one matching loop; RemoveAll and CountOutside pass it a callback and work on the gaps between
 * matches, tracked by a cursor. Calls on one object share its match block, so two threads must not
 * match with it at once.
 */
#include "shell/ui/richtext/RegexPattern.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace EmojiText {

struct RegexPattern::Impl {
  pcre2_code* code = nullptr;
  pcre2_match_data* match = nullptr;
  // Either pointer can still be null: a failed compile throws from the constructor after impl_
  // exists.
  ~Impl() {
    if (match) pcre2_match_data_free(match);
    if (code) pcre2_code_free(code);
  }
};

RegexPattern::RegexPattern(std::string_view pattern, Options options)
    : impl_(std::make_unique<Impl>()) {
  uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF;
  if (options.dotAll) flags |= PCRE2_DOTALL;
  if (options.caseless) flags |= PCRE2_CASELESS;
  int err = 0;
  PCRE2_SIZE at = 0;
  impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags,
                              &err, &at, nullptr);
  if (!impl_->code) {
    PCRE2_UCHAR msg[256];
    pcre2_get_error_message(err, msg, sizeof msg);
    throw std::invalid_argument("regular expression \"" + std::string(pattern) +
                                "\": " + reinterpret_cast<const char*>(msg));
  }
  // The interpreter stays the answer where the JIT is not built in or refuses.
  jit_ = pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE) == 0;
  impl_->match = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
}

RegexPattern::~RegexPattern() = default;

void RegexPattern::ForEachMatch(std::string_view subject,
                                const std::function<void(const Match&)>& found) const {
  const auto* s = reinterpret_cast<PCRE2_SPTR>(subject.data());
  size_t offset = 0;
  while (offset <= subject.size()) {
    // The whole subject goes in with a start offset, not a shortened view, so lookbehinds and
    // anchors still see the text before it.
    const int rc = pcre2_match(impl_->code, s, subject.size(), offset, 0, impl_->match, nullptr);
    if (rc < 0) return;  // no match, or a limit reached: the rest is text
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(impl_->match);
    Match m;
    m.begin = ov[0];
    m.end = ov[1];
    // Group 1 can be unset although a later group matched: (a)|(b) on "b" gives rc 3.
    if (rc > 1 && ov[2] != PCRE2_UNSET) {
      m.groupBegin = ov[2];
      m.groupEnd = ov[3];
    }
    found(m);
    if (m.end > m.begin) {
      offset = m.end;
    } else {
      // Steps over one whole character: from offset 0 of "é" (C3 A9) it goes to 1, then 2. At the
      // subject's end it becomes size + 1, which ends the loop.
      offset = m.end + 1;
      while (offset < subject.size() &&
             (static_cast<unsigned char>(subject[offset]) & 0xC0) == 0x80)
        ++offset;
    }
  }
}

std::string RegexPattern::RemoveAll(std::string_view subject) const {
  std::string out;
  out.reserve(subject.size());
  size_t cursor = 0;
  ForEachMatch(subject, [&](const Match& m) {
    out.append(subject.substr(cursor, m.begin - cursor));
    cursor = m.end;
  });
  if (cursor < subject.size()) out.append(subject.substr(cursor));
  return out;
}

namespace {
int CodePoints(std::string_view s) {
  int n = 0;
  // Continuation bytes (10xxxxxx) are not counted: "é!" has 3 bytes and gives 2.
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}
}  // namespace

int RegexPattern::CountOutside(std::string_view subject) const {
  int n = 0;
  size_t cursor = 0;
  ForEachMatch(subject, [&](const Match& m) {
    n += CodePoints(subject.substr(cursor, m.begin - cursor));
    cursor = m.end;
  });
  if (cursor < subject.size()) n += CodePoints(subject.substr(cursor));
  return n;
}

}  // namespace EmojiText
