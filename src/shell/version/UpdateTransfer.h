// The bounds of the requests the start-up makes on its own: the update service's answer, the
// packages and their signatures. Whoever runs that service may be hostile, so each request
// is held to a size, a speed and https; a request that breaks one is a failed request and
// takes the retry pop-up. Scripts' own requests keep none of these bounds.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/net/HttpRequest.h"

namespace LuaFramework {

struct UpdateTransfer {
  // Less than this many bytes a second for lowSpeedSeconds in a row fails the request.
  static inline long lowSpeedBytes = 1024;
  static inline long lowSpeedSeconds = 30;

  static constexpr uint64_t kMaxAnswerBytes = uint64_t{1} << 20;
  static constexpr uint64_t kMaxSignatureBytes = 1024;
  // How much of an answer the log shows.
  static constexpr size_t kLoggedBytes = 4096;

  // maxBodyBytes 0: the size is not bounded (a package whose size was not announced).
  static engine::net::HttpLimits Limits(uint64_t maxBodyBytes) {
    engine::net::HttpLimits limits;
    limits.maxBodyBytes = maxBodyBytes;
    limits.lowSpeedBytes = lowSpeedBytes;
    limits.lowSpeedSeconds = lowSpeedSeconds;
    limits.httpsOnly = true;
    return limits;
  }

  // The text as it goes into the log: whole when short, else its first kLoggedBytes and its
  // length.
  static std::string ForLog(std::string_view text) {
    if (text.size() <= kLoggedBytes) return std::string(text);
    size_t cut = kLoggedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // UTF-8
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
  }
};

}  // namespace LuaFramework
