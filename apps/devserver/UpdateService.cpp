/*
 * Answers a client's version check with "up to date", "get a new app" or "fetch this package".
 * Handle decodes the form, checks its signature against the API code, then reads the releases file
 * and compares the client's version with the minimum and with the channel's current one. A package
 * is looked up through StaticFiles, so only files that can be served are offered, and its size and
 * SHA-256 go into the answer. SetPort must run before package answers are given, since their
 * address carries the port. The two free functions at the end serve startup: one finds the
 * project's app folder, the other the API code and request path.
 */
#include "UpdateService.h"

#include <openssl/evp.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <array>
#include <cctype>
#include <charconv>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/runtime/Files.h"
#include "shell/version/VersionRequest.h"

namespace fs = std::filesystem;

namespace devserver {

namespace {

engine::Result<std::string> ReadText(const fs::path& path) { return engine::ReadFileBytes(path); }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// application/x-www-form-urlencoded: '+' is a space, %XX a byte. Nothing on a bad escape.
std::optional<std::string> FormUnescape(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] == '%') {
      // Two characters must follow the '%'. "a%2Bb+c" gives "a+b c", while "a%2" gives nothing.
      if (i + 2 >= s.size()) return std::nullopt;
      int hi = HexValue(s[i + 1]);
      int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += char(hi * 16 + lo);
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Splits before unescaping, so "%26" and "%3D" inside a value do not break it up. One bad escape
// rejects the whole form.
std::optional<std::map<std::string, std::string>> DecodeForm(std::string_view body) {
  std::map<std::string, std::string> form;
  while (!body.empty()) {
    size_t amp = body.find('&');
    std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    // Without '=' the whole pair is the key and the value is empty; "a=b=c" splits at the first
    // '=' into "a" and "b=c".
    auto key = FormUnescape(pair.substr(0, eq));
    auto value =
        FormUnescape(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    if (!key || !value) return std::nullopt;
    // emplace keeps the first value of a repeated key: "a=1&a=2" yields 1.
    form.emplace(std::move(*key), std::move(*value));
  }
  return form;
}

std::string Hex(const unsigned char* bytes, size_t n) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) {
    s += digits[bytes[i] >> 4];
    s += digits[bytes[i] & 15];
  }
  return s;
}

// Gives 32 lower-case hex digits. Handle compares them exactly, so a client sending upper-case
// digits is refused.
std::string Md5Hex(std::string_view text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(text.data(), text.size(), digest, &n, EVP_md5(), nullptr);
  return Hex(digest, n);
}

// Hashes in 64 KiB pieces, so the memory needed does not grow with the package.
std::optional<std::string> Sha256OfFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), EVP_MD_CTX_free);
  if (!ctx || !EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr)) return std::nullopt;
  std::array<char, 64 * 1024> buf;
  while (in) {
    in.read(buf.data(), buf.size());
    // The last read usually comes up short and puts the stream in a failed state, yet gcount still
    // holds its bytes. For 100000 bytes the loop hashes 65536, then 34464.
    if (in.gcount() > 0) EVP_DigestUpdate(ctx.get(), buf.data(), size_t(in.gcount()));
  }
  // Reaching the end also sets the fail bit, so only bad() tells a real read error from a normal
  // finish.
  if (in.bad()) return std::nullopt;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_DigestFinal_ex(ctx.get(), digest, &n);
  return Hex(digest, n);
}

// The three numeric components major.minor.patch (later ones ignored), as the client
// compares them; nothing when the text is not such a version.
std::optional<std::array<int32_t, 3>> ParseVersion(std::string_view text) {
  std::array<int32_t, 3> v{};
  for (int i = 0; i < 3; ++i) {
    size_t dot = text.find('.');
    std::string_view part = text.substr(0, dot);
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), v[i]);
    // The number must fill its part: "3rc", an empty part and a value too large for int32_t are
    // refused.
    if (part.empty() || ec != std::errc{} || end != part.data() + part.size()) return std::nullopt;
    if (dot == std::string_view::npos) {
      if (i < 2) return std::nullopt;
      break;
    }
    text = text.substr(dot + 1);
  }
  return v;
}

// Request data in a log line: control characters could forge lines of their own.
std::string Printable(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
  return out;
}

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// The callback adds the members between the opening and closing brace. It runs before this
// returns, so capturing locals by reference is fine.
HttpResponse Json(int status, const std::function<void(Writer&)>& members) {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  members(w);
  w.EndObject();
  return HttpResponse{status, "application/json", std::string(buf.GetString(), buf.GetSize())};
}

// Failure answers carry type -1, which the client takes as a failed request.
HttpResponse Failure(int status, const std::string& message) {
  return Json(status, [&](Writer& w) {
    w.Key("serverstatus");
    w.Int(status);
    w.Key("type");
    w.Int(-1);
    w.Key("error");
    w.String(message.c_str(), rapidjson::SizeType(message.size()));
  });
}

// Type 0 means up to date, 1 that the app itself is too old and url is where to get a new one, 2
// that url is a package. An empty sha256 leaves the member out.
HttpResponse Answer(int type, const std::string& url, uint64_t size, const std::string& sha256) {
  return Json(200, [&](Writer& w) {
    w.Key("serverstatus");
    w.Int(0);
    w.Key("type");
    w.Int(type);
    w.Key("url");
    w.String(url.c_str(), rapidjson::SizeType(url.size()));
    w.Key("size");
    w.Uint64(size);
    if (!sha256.empty()) {
      w.Key("sha256");
      w.String(sha256.c_str(), rapidjson::SizeType(sha256.size()));
    }
  });
}

const rapidjson::Value* Member(const rapidjson::Value& object, const char* name) {
  // FindMember requires an object, so this test lets callers pass whatever type a hand-edited file
  // contains. The pointer returned belongs to the document and lives no longer than it.
  if (!object.IsObject()) return nullptr;
  auto it = object.FindMember(name);
  return it == object.MemberEnd() ? nullptr : &it->value;
}

const char* StringMember(const rapidjson::Value& object, const char* name) {
  const rapidjson::Value* v = Member(object, name);
  return v && v->IsString() ? v->GetString() : nullptr;
}

}  // namespace

// Throws when root is not an existing folder, as StaticFiles does. log is kept by reference and
// must outlive the service.
UpdateService::UpdateService(const fs::path& root, std::string apiCode, ServerLog& log)
    : files_(root), apiCode_(std::move(apiCode)), log_(log) {}

HttpResponse UpdateService::Handle(const HttpRequest& request) const {
  auto form = DecodeForm(request.body);
  if (!form) {
    log_.Warning("update: the request body is not a URL-encoded form");
    return Failure(400, "the body is not a URL-encoded form");
  }
  // A missing field reads as an empty string. The references point into form or at the static, so
  // they hold for the whole call.
  auto field = [&](const char* name) -> const std::string& {
    static const std::string none;
    auto it = form->find(name);
    return it == form->end() ? none : it->second;
  };
  const std::string& channel = field("channel");
  const std::string& version = field("version");
  const std::string param = VersionSpace::SigningParam(
      channel, field("osversion"), field("packinfo"), field("randkey"), version, field("worldid"));
  // Checked before the releases file is opened, so an unsigned request gets the same 403 whatever
  // is published.
  if (field("securitycode") != Md5Hex(VersionSpace::SigningText(apiCode_, param))) {
    log_.Warning("update: wrong securitycode, request refused: " + Printable(param));
    return Failure(403, "wrong securitycode");
  }

  // Read again for each request, so a newly published release counts without a restart.
  const fs::path releasesPath = files_.root() / kReleasesFile;
  auto text = ReadText(releasesPath);
  if (!text) {
    // Nothing published yet: the client goes on with what it has instead of waiting on a
    // server error it cannot act on.
    log_.Warning("update: no " + std::string(kReleasesFile) + " in " + files_.root().string() +
                 " (nothing published; `gameshell-content package ... --releases` writes it), "
                 "so " +
                 Printable(channel) + " " + Printable(version) + " is told it is up to date");
    return Answer(0, "", 0, "");
  }
  rapidjson::Document releases;
  releases.Parse(text->data(), text->size());
  if (releases.HasParseError() || !releases.IsObject()) {
    log_.Error("update: " + releasesPath.string() + " is not a JSON object");
    return Failure(500, "the releases file is broken");
  }
  const rapidjson::Value* channels = Member(releases, "channels");
  const rapidjson::Value* entry = channels ? Member(*channels, channel.c_str()) : nullptr;
  if (!entry || !entry->IsObject()) {
    log_.Warning("update: unknown channel " + Printable(channel));
    return Failure(404, "unknown channel " + channel);
  }
  auto clientVersion = ParseVersion(version);
  if (!clientVersion) {
    log_.Warning("update: not a version: " + Printable(version));
    return Failure(400, "not a version: " + version);
  }
  // For faults in the releases file rather than the request: logged as an error and answered with
  // 500.
  auto misconfigured = [&](const std::string& what) {
    log_.Error("update: " + releasesPath.string() + ": " + what);
    return Failure(500, "the releases file is broken: " + what);
  };

  // Optional, and tested before the channel's packages so that an app too old for them is sent to
  // appUrl instead. Parts compare as numbers: 1.9.0 is below 1.10.0.
  if (const rapidjson::Value* min = Member(releases, "minAppVersion")) {
    auto minVersion = min->IsString() ? ParseVersion(min->GetString()) : std::nullopt;
    if (!minVersion) return misconfigured("minAppVersion is not a version");
    if (*clientVersion < *minVersion) {
      const char* appUrl = StringMember(releases, "appUrl");
      return Answer(1, appUrl ? appUrl : "", 0, "");
    }
  }
  const char* currentText = StringMember(*entry, "current");
  auto current = currentText ? ParseVersion(currentText) : std::nullopt;
  if (!current) return misconfigured("channel " + channel + " has no current version");
  // Only equality counts as up to date. A client newer than current goes on to the package lookup
  // like an older one.
  if (*clientVersion == *current) return Answer(0, "", 0, "");

  const rapidjson::Value* packages = Member(*entry, "packages");
  // Looked up by the version text as sent, not by the parsed numbers: "1.02.0" does not find the
  // entry "1.2.0".
  const rapidjson::Value* package = packages ? Member(*packages, version.c_str()) : nullptr;
  if (!package) {
    log_.Warning("update: no package from " + Printable(version) + " on channel " +
                 Printable(channel));
    return Failure(404, "no package from version " + version + " on channel " + channel);
  }
  const char* url = StringMember(*package, "url");
  if (!url || !*url || url[0] == '/')
    return misconfigured("the package of " + version + " needs a \"url\" relative to the root");
  // Resolve is given the same encoded path that the client will request, so the check here matches
  // the later download. "pkg/a b.zip" becomes "/pkg/a%20b.zip".
  const std::string path = "/" + StaticFiles::EncodePath(url);
  StaticFile file = files_.Resolve(path);
  if (file.status != FileLookup::Found)
    return misconfigured("the package " + std::string(url) + " is not a file under the root");
  // Hashed on each request, so a package rebuilt in place is announced with its present contents.
  auto sha256 = Sha256OfFile(file.path);
  if (!sha256) return misconfigured("cannot read the package " + std::string(url));
  log_.Info("update: " + Printable(channel) + " " + Printable(version) + " -> " + url);
  return Answer(2, "https://127.0.0.1:" + std::to_string(port_) + path, file.size, *sha256);
}

std::optional<fs::path> ProjectAppDir(const fs::path& start) {
  std::error_code ec;
  fs::path dir = fs::absolute(start, ec);
  if (ec) return std::nullopt;
  // Removes "." and ".." parts, so that each parent_path below really moves one folder up.
  dir = dir.lexically_normal();
  for (int depth = 0; depth < 64 && !dir.empty(); ++depth) {
    const fs::path file = dir / kProjectFile;
    if (auto text = ReadText(file)) {
      rapidjson::Document doc;
      doc.Parse(text->data(), text->size());
      const char* app = doc.HasParseError() ? nullptr : StringMember(doc, "app");
      // The nearest project file ends the search, even if it is broken or names no app; the folder
      // "app" is assumed then.
      return dir / (app && *app ? app : "app");
    }
    // The file system root is its own parent, so the climb has to stop there.
    if (dir == dir.root_path() || dir.parent_path() == dir) break;
    dir = dir.parent_path();
  }
  return std::nullopt;
}

engine::Result<UpdateServiceSettings> LoadUpdateServiceSettings(const std::string& appDir,
                                                                const std::string& apiCodeFile) {
  using R = engine::Result<UpdateServiceSettings>;
  UpdateServiceSettings out;
  std::string rootPath = "/";
  rapidjson::Document app;
  const fs::path settingsFile = fs::path(appDir) / "gameshell.json";
  auto text = ReadText(settingsFile);
  if (text) app.Parse(text->data(), text->size());
  // Not yet a failure: with an API code file the default path is enough. Only the code lookup at
  // the end insists on it.
  const bool appRead = text && !app.HasParseError() && app.IsObject();
  if (appRead) {
    // The path part of "https://host:port/path/"; the client appends the request path to it.
    if (const char* rootUrl = StringMember(app, "rootUrl")) {
      std::string_view u = rootUrl;
      size_t scheme = u.find("://");
      size_t slash = u.find('/', scheme == std::string_view::npos ? 0 : scheme + 3);
      rootPath = slash == std::string_view::npos ? "/" : std::string(u.substr(slash));
      if (size_t q = rootPath.find_first_of("?#"); q != std::string::npos) rootPath.resize(q);
      if (rootPath.empty() || rootPath.back() != '/') rootPath += '/';
    }
  }
  out.requestPath = rootPath + std::string(UpdateService::kRequestPath);

  if (!apiCodeFile.empty()) {
    auto code = ReadText(apiCodeFile);
    if (!code) {
      return R::Fail("cannot read the API code file " + apiCodeFile);
    }
    // Trims the ends, as editors add a final newline that would otherwise become part of the
    // secret and change each signature. Whitespace inside the code stays.
    size_t begin = code->find_first_not_of(" \t\r\n");
    size_t end = code->find_last_not_of(" \t\r\n");
    if (begin == std::string::npos) {
      return R::Fail("the API code file " + apiCodeFile + " is empty");
    }
    out.apiCode = code->substr(begin, end - begin + 1);
    return out;
  }
  if (!appRead) {
    return R::Fail("cannot read the app settings " + settingsFile.string());
  }
  const char* code = StringMember(app, "apiCode");
  if (!code || !*code) {
    return R::Fail(settingsFile.string() + " has no apiCode");
  }
  out.apiCode = code;
  return out;
}

}  // namespace devserver
