/*
 * Reads and writes the bundle container and the payloads of its sprite, audio and manifest
 * entries. Reading goes through Cursor, which refuses to pass the end of its span, and Parse
 * settles the whole table before it hands out a BundleFile, so Payload can rely on the ranges.
 * Writing goes through the Put helpers, which mirror Cursor byte for byte: a change of field order
 * or width on one side must be made on the other. Bad input gives a failed Result when reading and
 * an exception when writing.
 */
#include "engine/assets/BundleFile.h"

#include <cstring>
#include <stdexcept>

namespace engine {

namespace {

constexpr char kMagic[4] = {'G', 'S', 'A', 'B'};

// Reads little-endian values from a span; every read checks what is left first.
class Cursor {
 public:
  explicit Cursor(std::string_view s) : s_(s) {}
  size_t left() const { return s_.size() - at_; }
  size_t at() const { return at_; }
  bool U8(uint8_t* v) { return Raw(v, 1); }
  bool U16(uint16_t* v) {
    uint8_t b[2];
    if (!Raw(b, 2)) return false;
    *v = uint16_t(b[0] | (b[1] << 8));
    return true;
  }
  bool U32(uint32_t* v) {
    uint8_t b[4];
    if (!Raw(b, 4)) return false;
    *v = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
  }
  bool F32(float* v) {
    uint32_t u;
    if (!U32(&u)) return false;
    std::memcpy(v, &u, 4);
    return true;
  }
  bool Str(std::string* out, size_t maxLen) {
    uint16_t n;
    // The length must fit both the caller's limit and the bytes left. On failure the two length
    // bytes may already be consumed, so callers give up instead of retrying.
    if (!U16(&n) || n > maxLen || n > left()) return false;
    out->assign(s_.data() + at_, n);
    at_ += n;
    return true;
  }
  bool Raw(void* out, size_t n) {
    // Compares with what is left rather than testing at_ + n, which could wrap for a huge n. As
    // at_ never passes the end, left() cannot underflow.
    if (n > left()) return false;
    std::memcpy(out, s_.data() + at_, n);
    at_ += n;
    return true;
  }

 private:
  std::string_view s_;
  size_t at_ = 0;
};

void PutU16(std::string& out, uint16_t v) {
  out.push_back(char(v & 0xff));
  out.push_back(char(v >> 8));
}
void PutU32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}
void PutF32(std::string& out, float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  PutU32(out, u);
}
void PutStr(std::string& out, std::string_view s) {
  // Throws rather than truncating. The limit keeps the size within the u16 prefix and is the one
  // Parse applies to names.
  if (s.size() > BundleFile::kMaxNameLength)
    throw std::runtime_error("bundle: name too long: " + std::string(s.substr(0, 64)));
  PutU16(out, uint16_t(s.size()));
  out.append(s);
}

template <class T>
Result<T> Fail(const char* what) {
  return Result<T>::Fail(what);
}

}  // namespace

const char* AssetKindName(AssetKind kind) {
  switch (kind) {
    case AssetKind::Text: return "text";
    case AssetKind::Texture: return "texture";
    case AssetKind::Sprite: return "sprite";
    case AssetKind::Audio: return "audio";
    case AssetKind::Template: return "template";
    case AssetKind::Scene: return "scene";
    case AssetKind::Manifest: return "manifest";
    case AssetKind::Clip: return "clip";
    case AssetKind::Controller: return "controller";
    case AssetKind::Particles: return "particles";
    case AssetKind::Skeleton: return "skeleton";
  }
  // Reached only by a value outside the enum. A new kind needs a case above and a higher upper
  // bound in Parse.
  return "unknown";
}

Result<BundleFile> BundleFile::Parse(std::shared_ptr<const std::string> bytes) {
  if (!bytes) return Fail<BundleFile>("no bytes");
  Cursor c(*bytes);
  char magic[4];
  if (!c.Raw(magic, 4) || std::memcmp(magic, kMagic, 4) != 0)
    return Fail<BundleFile>("not a bundle file (bad magic)");
  uint16_t version, reserved;
  uint32_t count;
  if (!c.U16(&version) || !c.U16(&reserved) || !c.U32(&count))
    return Fail<BundleFile>("truncated header");
  // Checked before the name and table are read, since their layout is known only for kVersion.
  if (version != kVersion)
    return Result<BundleFile>::Fail("unsupported bundle version " + std::to_string(version));
  BundleFile f;
  if (!c.Str(&f.name_, kMaxNameLength)) return Fail<BundleFile>("truncated header");
  // Each entry takes at least 11 bytes, so a count the file cannot hold is refused before
  // anything is allocated for it.
  if (count > kMaxEntries || count > c.left() / 11)
    return Fail<BundleFile>("entry count exceeds the file");
  f.entries_.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    BundleEntry e;
    uint8_t kind;
    if (!c.U8(&kind) || !c.Str(&e.name, kMaxNameLength) || !c.U32(&e.offset) || !c.U32(&e.size))
      return Fail<BundleFile>("truncated table");
    if (kind < 1 || kind > 11) return Fail<BundleFile>("unknown asset kind");
    if (e.name.empty()) return Fail<BundleFile>("empty asset name");
    e.kind = AssetKind(kind);
    f.entries_.push_back(std::move(e));
  }
  // Offsets count from the first byte after the table, so they can be checked only once the whole
  // table has been read.
  f.dataStart_ = c.at();
  size_t dataSize = c.left();
  // Subtracting avoids 32-bit wraparound. With 100 data bytes, offset 40 and size 4294967280, the
  // sum would wrap to 24 and pass; here the size exceeds 60 and the file is refused. An empty
  // payload at offset 100 is accepted.
  for (const BundleEntry& e : f.entries_)
    if (e.offset > dataSize || e.size > dataSize - e.offset)
      return Fail<BundleFile>("asset data outside the file");
  f.bytes_ = std::move(bytes);
  return f;
}

const BundleEntry* BundleFile::Find(std::string_view name, AssetKind kind) const {
  for (const BundleEntry& e : entries_)
    if (e.kind == kind && e.name == name) return &e;
  return nullptr;
}

// The view points into the shared bytes without a copy. The entry must come from this file's own
// table, because Parse checked its range against this data only.
std::string_view BundleFile::Payload(const BundleEntry& e) const {
  return std::string_view(*bytes_).substr(dataStart_ + e.offset, e.size);
}

void BundleWriter::Add(AssetKind kind, std::string name, std::string payload) {
  // All checks come before the first change, so a refused asset leaves the writer as it was.
  if (name.empty() || name.size() > BundleFile::kMaxNameLength)
    throw std::runtime_error("bundle: bad asset name '" + name.substr(0, 64) + "'");
  for (const BundleEntry& e : entries_)
    if (e.kind == kind && e.name == name)
      throw std::runtime_error("bundle: two " + std::string(AssetKindName(kind)) +
                               " assets named '" + name + "'");
  if (entries_.size() >= BundleFile::kMaxEntries)
    throw std::runtime_error("bundle: too many assets");
  if (data_.size() + payload.size() > UINT32_MAX)
    throw std::runtime_error("bundle: larger than 4 GB");
  // The offset is the size of data_ before the append, so the entry is recorded first: payloads of
  // 10 and 5 bytes get offsets 0 and 10.
  entries_.push_back({kind, std::move(name), uint32_t(data_.size()), uint32_t(payload.size())});
  data_ += payload;
}

std::string BundleWriter::Finish() const {
  std::string out(kMagic, 4);
  PutU16(out, BundleFile::kVersion);
  PutU16(out, 0);
  PutU32(out, uint32_t(entries_.size()));
  // The constructor does not check the bundle name, so one that is too long throws here.
  PutStr(out, name_);
  for (const BundleEntry& e : entries_) {
    out.push_back(char(e.kind));
    PutStr(out, e.name);
    PutU32(out, e.offset);
    PutU32(out, e.size);
  }
  out += data_;
  return out;
}

std::string EncodeSprite(const SpriteData& s) {
  std::string out;
  PutStr(out, s.texture);
  for (float f : s.rect) PutF32(out, f);
  for (float f : s.pivot) PutF32(out, f);
  for (float f : s.border) PutF32(out, f);
  PutF32(out, s.pixelsPerUnit);
  return out;
}

Result<SpriteData> DecodeSprite(std::string_view payload) {
  Cursor c(payload);
  SpriteData s;
  // After one failed read, ok short-circuits the rest. Bytes beyond the last float are ignored.
  bool ok = c.Str(&s.texture, BundleFile::kMaxNameLength);
  for (float& f : s.rect) ok = ok && c.F32(&f);
  for (float& f : s.pivot) ok = ok && c.F32(&f);
  for (float& f : s.border) ok = ok && c.F32(&f);
  ok = ok && c.F32(&s.pixelsPerUnit);
  if (!ok) return Fail<SpriteData>("truncated sprite");
  return s;
}

std::string EncodeAudio(float length, std::string_view encoded) {
  std::string out;
  PutF32(out, length);
  out.append(encoded);
  return out;
}

Result<AudioData> DecodeAudio(std::string_view payload) {
  Cursor c(payload);
  AudioData a;
  if (!c.F32(&a.length)) return Fail<AudioData>("truncated audio clip");
  // Skips the 4 bytes of the length just read. The view borrows from the payload, so it is valid
  // only while those bytes live.
  a.encoded = payload.substr(4);
  return a;
}

std::string EncodeManifest(const std::vector<ManifestEntry>& bundles) {
  std::string out;
  PutU32(out, uint32_t(bundles.size()));
  for (const ManifestEntry& b : bundles) {
    PutStr(out, b.name);
    PutU32(out, uint32_t(b.dependencies.size()));
    for (const std::string& d : b.dependencies) PutStr(out, d);
  }
  return out;
}

Result<std::vector<ManifestEntry>> DecodeManifest(std::string_view payload) {
  using R = Result<std::vector<ManifestEntry>>;
  Cursor c(payload);
  uint32_t count;
  // A bundle takes at least 6 bytes, a dependency at least 2.
  if (!c.U32(&count) || count > c.left() / 6) return R::Fail("bad manifest bundle count");
  std::vector<ManifestEntry> out;
  out.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    ManifestEntry e;
    uint32_t deps;
    if (!c.Str(&e.name, BundleFile::kMaxNameLength) || !c.U32(&deps))
      return R::Fail("truncated manifest");
    // Bounds the resize below: with 10 bytes left at most 5 dependencies can follow, so a corrupt
    // count cannot force a huge allocation.
    if (deps > c.left() / 2) return R::Fail("bad manifest dependency count");
    e.dependencies.resize(deps);
    for (std::string& d : e.dependencies)
      if (!c.Str(&d, BundleFile::kMaxNameLength)) return R::Fail("truncated manifest");
    out.push_back(std::move(e));
  }
  return out;
}

}  // namespace engine
