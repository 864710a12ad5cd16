// URL helpers shared by the HTTP and WebSocket clients: absolute-form normalisation, form
// bodies, and splitting a WebSocket address into the parts a connection needs.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/runtime/Result.h"

namespace engine::net {

// Percent-escapes every byte that may not appear in a URL as it is (spaces, controls,
// non-ASCII, and "<>\"\\^`{|}"); reserved characters and existing escapes are kept.
std::string NormalizeUrl(std::string_view url);

// application/x-www-form-urlencoded: pairs in the given order, "k=v" joined by "&", spaces
// as "+", everything but letters, digits and "*-._" as %XX.
std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields);

struct WsAddress {
  bool secure = true;  // wss
  std::string host;    // without brackets for IPv6
  std::string port;    // decimal; the scheme's default when the URL has none
  std::string target;  // path and query, at least "/"
  // What the Host header carries: host, bracketed when IPv6, with ":port" when explicit.
  std::string hostHeader;
};

// Splits a ws:// or wss:// URL. Fails with a readable reason for anything else, an empty
// host or a port that is not a number in 1..65535.
Result<WsAddress> ParseWsUrl(std::string_view url);

}  // namespace engine::net
