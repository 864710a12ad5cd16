// URL normalisation, form bodies and WebSocket address splitting.
#include <gtest/gtest.h>

#include "engine/net/Url.h"

using namespace engine::net;

// Whatever must be escaped turns into %XX per UTF-8 byte, with upper-case hex digits: 中 is three
// bytes, so it gives three escapes. A '%' passes through, otherwise the a%20b in the query would
// come out as a%2520b.
TEST(UrlTest, NormalizeEscapesOnlyWhatMayNotStandInAUrl) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"http://h/a b", "http://h/a%20b"},
      {"http://h/中", "http://h/%E4%B8%AD"},
      {"http://h/p?q=1&r=a%20b#f", "http://h/p?q=1&r=a%20b#f"},  // reserved and escapes kept
      {"http://h/{x}|\"<>\\^`", "http://h/%7Bx%7D%7C%22%3C%3E%5C%5E%60"},
      {"http://h/\t\x7f", "http://h/%09%7F"},
      {"file:///tmp/a b/c.txt", "file:///tmp/a%20b/c.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizeUrl(c.in), c.out) << c.in;
}

TEST(UrlTest, FormBodyKeepsFieldOrderAndEscapesLikeABrowser) {
  EXPECT_EQ(FormEncode({}), "");
  // z stays ahead of a, so the fields are not sorted. An '&' or '=' inside a value has to be
  // escaped or it would split the field, and an empty value still keeps its '='.
  EXPECT_EQ(FormEncode({{"z", "1"}, {"a", "x y&z=中"}, {"k*-._~", ""}}),
            "z=1&a=x+y%26z%3D%E4%B8%AD&k*-._%7E=");
}

TEST(UrlTest, WebSocketAddresses) {
  // The four strings are compared only for rows with ok set. Brackets around an IPv6 host are
  // dropped from host but kept in hostHeader, which carries a port only if the address names one.
  struct Case {
    const char* url;
    bool ok;
    const char* host;
    const char* port;
    const char* target;
    const char* hostHeader;
  } cases[] = {
      {"wss://game.example:7001", true, "game.example", "7001", "/", "game.example:7001"},
      {"wss://game.example", true, "game.example", "443", "/", "game.example"},
      {"ws://h:80/path?x=1", true, "h", "80", "/path?x=1", "h:80"},
      {"wss://h?x", true, "h", "443", "/?x", "h"},
      {"wss://[::1]:9000/ws", true, "::1", "9000", "/ws", "[::1]:9000"},
      {"wss://:7001", false, "", "", "", ""},
      {"wss://h:0", false, "", "", "", ""},
      {"wss://h:70000", false, "", "", "", ""},
      {"wss://h:", false, "", "", "", ""},
      {"wss://h:12ab", false, "", "", "", ""},
      {"https://h", false, "", "", "", ""},
      {"wss://user@h", false, "", "", "", ""},
  };
  for (const auto& c : cases) {
    auto r = ParseWsUrl(c.url);
    // An ASSERT, since what follows reads either the error or the value, depending on c.ok.
    ASSERT_EQ(r.ok(), c.ok) << c.url;
    if (!c.ok) {
      EXPECT_FALSE(r.error().empty());
      continue;
    }
    EXPECT_EQ(r->host, c.host) << c.url;
    EXPECT_EQ(r->port, c.port) << c.url;
    EXPECT_EQ(r->target, c.target) << c.url;
    EXPECT_EQ(r->hostHeader, c.hostHeader) << c.url;
  }
  EXPECT_EQ(ParseWsUrl("wss://:7001").error(), "no host in wss://:7001");
}
