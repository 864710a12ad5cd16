/*
 * Turns text into URL-safe bytes and takes WebSocket addresses apart, byte by byte and by
 * position. NormalizeUrl and FormEncode follow different escaping rules but share AppendEscaped.
 * ParseWsUrl cuts off the scheme, then separates authority from target, then host from port, and
 * returns the first problem as a failed Result.
 */
#include "engine/net/Url.h"

#include <charconv>

namespace engine::net {

namespace {

const char kHex[] = "0123456789ABCDEF";

// One byte becomes three characters: 0xC3 gives "%C3". The unsigned type keeps both indexes within
// 0..15.
void AppendEscaped(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool IsAlnum(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string NormalizeUrl(std::string_view url) {
  std::string out;
  out.reserve(url.size());
  for (unsigned char c : url) {
    // Bytes of UTF-8 sequences are 0x80 or more, so "é" becomes "%C3%A9". '%' is not listed, which
    // keeps "%20" from turning into "%2520".
    bool escape = c <= 0x20 || c >= 0x7f;
    switch (c) {
      case '<':
      case '>':
      case '"':
      case '\\':
      case '^':
      case '`':
      case '{':
      case '|':
      case '}': escape = true; break;
      default: break;
    }
    if (escape)
      AppendEscaped(out, c);
    else
      out += char(c);
  }
  return out;
}

std::string FormEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out;
  // Separators inside a key or value are escaped, so {"a b", "1&2"} gives "a+b=1%262".
  auto encode = [&out](std::string_view s) {
    for (unsigned char c : s) {
      if (IsAlnum(c) || c == '*' || c == '-' || c == '.' || c == '_')
        out += char(c);
      else if (c == ' ')
        out += '+';
      else
        AppendEscaped(out, c);
    }
  };
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) out += '&';
    encode(fields[i].first);
    out += '=';
    encode(fields[i].second);
  }
  return out;
}

Result<WsAddress> ParseWsUrl(std::string_view url) {
  using R = Result<WsAddress>;
  WsAddress a;
  std::string_view rest;
  if (url.starts_with("wss://")) {
    rest = url.substr(6);
  } else if (url.starts_with("ws://")) {
    a.secure = false;
    rest = url.substr(5);
  } else {
    return R::Fail("not a ws:// or wss:// address: " + std::string(url));
  }
  // A query may follow the host directly: "h:81?x=1" gives authority "h:81" and target "/?x=1".
  size_t slash = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, slash);
  a.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
  if (a.target.front() == '?') a.target.insert(0, "/");
  if (authority.find('@') != std::string_view::npos)
    return R::Fail("user information is not supported in " + std::string(url));

  std::string_view host = authority, port;
  // Brackets keep an IPv6 address's own colons apart from the port's: "[::1]:8443" gives "::1" and
  // "8443".
  if (authority.starts_with("[")) {
    size_t close = authority.find(']');
    if (close == std::string_view::npos) return R::Fail("unclosed '[' in " + std::string(url));
    host = authority.substr(1, close - 1);
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return R::Fail("bad address " + std::string(url));
      port = after.substr(1);
    }
  } else if (size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
    host = authority.substr(0, colon);
    port = authority.substr(colon + 1);
  }
  if (host.empty()) return R::Fail("no host in " + std::string(url));
  // A bare trailing colon counts as explicit, so "h:" fails below instead of taking the default
  // port.
  bool explicitPort = !port.empty() || authority.ends_with(":");
  if (explicitPort) {
    unsigned value = 0;
    auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check rejects trailing characters, as in "80x", where from_chars alone would succeed
    // with 80.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 ||
        value > 65535)
      return R::Fail("bad port '" + std::string(port) + "' in " + std::string(url));
    // Rebuilt from the number, so "0443" becomes "443".
    a.port = std::to_string(value);
  } else {
    a.port = a.secure ? "443" : "80";
  }
  a.host = std::string(host);
  bool v6 = a.host.find(':') != std::string::npos;
  a.hostHeader = v6 ? "[" + a.host + "]" : a.host;
  if (explicitPort) a.hostHeader += ":" + a.port;
  return a;
}

}  // namespace engine::net
