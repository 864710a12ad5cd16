/*
 * Packs small bundles with the writer, parses them back and checks that damaged bytes are refused
 * with a reason. The damage is done on an encoded string by overwriting fields at computed
 * offsets, so these tests fix the byte layout as well as the behaviour. Sprite, audio and manifest
 * payloads get the same round trip and are cut short or given false counts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "engine/assets/BundleFile.h"

using namespace engine;

namespace {

std::string Sample() {
  BundleWriter w("ui/login.ab");
  w.Add(AssetKind::Text, "title", "hello");
  w.Add(AssetKind::Template, "Panel", "{\"name\":\"Panel\"}");
  w.Add(AssetKind::Text, "empty", "");
  return w.Finish();
}

// Overwrites four bytes, lowest first, so 40 becomes 28 00 00 00 in hex. The string keeps its
// length, so at + 4 must not pass its end.
void PutU32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xff);
}

// Offset of the first table entry: magic, version, reserved, count, name.
size_t TableStart(const std::string& bundleName) { return 12 + 2 + bundleName.size(); }

}  // namespace

TEST(BundleFile, RoundTripsEntriesAndPayloads) {
  auto f = BundleFile::Parse(Sample());
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f.value().name(), "ui/login.ab");
  ASSERT_EQ(f.value().entries().size(), 3u);
  const BundleEntry* t = f.value().Find("title", AssetKind::Text);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(f.value().Payload(*t), "hello");
  EXPECT_EQ(f.value().Find("title", AssetKind::Texture), nullptr);
  EXPECT_EQ(f.value().Payload(*f.value().Find("empty", AssetKind::Text)), "");
}

TEST(BundleFile, EveryTruncationFailsCleanly) {
  std::string full = Sample();
  for (size_t n = 0; n < full.size(); ++n) {
    auto f = BundleFile::Parse(full.substr(0, n));
    // Cutting only payload bytes leaves a table that points past the end.
    EXPECT_FALSE(f) << "accepted a file cut to " << n << " bytes";
  }
}

TEST(BundleFile, RejectsHostileHeadersAndTables) {
  const std::string good = Sample();
  const size_t entry0 = TableStart("ui/login.ab");
  // An entry is a kind byte, a 2-byte name length, the name, then a 4-byte offset and a 4-byte
  // size. The header takes 25 bytes here, so the first entry's offset field is at 25 + 3 + 5 = 33
  // and its size field at 37. A size of 0xFFFFFFFF added to the offset in 32 bits would wrap to
  // just below it and seem to fit, so the range check must not wrap.
  struct Case {
    const char* what;
    std::function<void(std::string&)> mutate;
    const char* error;
  } cases[] = {
      {"magic", [](std::string& s) { s[0] = 'X'; }, "not a bundle file (bad magic)"},
      {"version", [](std::string& s) { s[4] = 9; }, "unsupported bundle version 9"},
      {"huge count", [](std::string& s) { PutU32(s, 8, 0xFFFFFFFFu); },
       "entry count exceeds the file"},
      {"count past table", [](std::string& s) { PutU32(s, 8, 40); },
       "entry count exceeds the file"},
      {"unknown kind", [entry0](std::string& s) { s[entry0] = 99; }, "unknown asset kind"},
      {"lying offset", [entry0](std::string& s) { PutU32(s, entry0 + 3 + 5, 0xFFFFFFF0u); },
       "asset data outside the file"},
      {"lying size", [entry0](std::string& s) { PutU32(s, entry0 + 3 + 5 + 4, 0xFFFFFFFFu); },
       "asset data outside the file"},
      {"name length past end",
       [](std::string& s) {
         s[12] = char(0xff);
         s[13] = char(0xff);
       },
       "truncated header"},
  };
  for (const Case& c : cases) {
    std::string bad = good;
    c.mutate(bad);
    auto f = BundleFile::Parse(bad);
    ASSERT_FALSE(f) << c.what;
    // Matching the exact text shows that the intended check refused the file, not some other one.
    EXPECT_EQ(f.error(), c.error) << c.what;
  }
}

TEST(BundleFile, WriterRefusesDuplicatesButAllowsSameNameOfAnotherKind) {
  BundleWriter w("x.ab");
  w.Add(AssetKind::Texture, "gold", "a");
  w.Add(AssetKind::Sprite, "gold", "b");
  // Kind and name together are the key. A clash or an empty name throws, unlike parsing, which
  // returns its error.
  EXPECT_THROW(w.Add(AssetKind::Sprite, "gold", "c"), std::runtime_error);
  EXPECT_THROW(w.Add(AssetKind::Text, "", "c"), std::runtime_error);
}

TEST(BundleFile, StructuredPayloadsRoundTripAndRejectTruncation) {
  SpriteData s;
  s.texture = "atlas";
  s.rect[2] = 32;
  s.border[0] = 6;
  auto sd = DecodeSprite(EncodeSprite(s));
  ASSERT_TRUE(sd);
  EXPECT_EQ(sd.value().texture, "atlas");
  EXPECT_EQ(sd.value().rect[2], 32);
  EXPECT_EQ(sd.value().border[0], 6);
  EXPECT_FALSE(DecodeSprite(EncodeSprite(s).substr(0, 10)));

  const std::string clip = EncodeAudio(1.5f, "RIFF....");  // the decoded view points into it
  auto a = DecodeAudio(clip);
  ASSERT_TRUE(a);
  EXPECT_FLOAT_EQ(a.value().length, 1.5f);
  EXPECT_EQ(a.value().encoded, "RIFF....");
  EXPECT_FALSE(DecodeAudio("ab"));

  std::vector<ManifestEntry> m = {{"a.ab", {}}, {"b.ab", {"a.ab"}}};
  auto md = DecodeManifest(EncodeManifest(m));
  ASSERT_TRUE(md);
  ASSERT_EQ(md.value().size(), 2u);
  EXPECT_EQ(md.value()[1].dependencies, std::vector<std::string>{"a.ab"});
  std::string huge = EncodeManifest(m);
  PutU32(huge, 0, 0x7FFFFFFF);
  EXPECT_FALSE(DecodeManifest(huge));
  std::string hugeDeps = EncodeManifest({{"a.ab", {}}});
  // After the 4-byte entry count come a 2-byte name length and the 4 bytes of a.ab, which puts the
  // dependency count at 10.
  PutU32(hugeDeps, 4 + 2 + 4, 0x7FFFFFFF);
  EXPECT_FALSE(DecodeManifest(hugeDeps));
}
