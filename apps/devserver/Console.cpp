/*
 * Serves the devserver's console: a page with its style sheet and script, a JSON snapshot of
 * releases and connected clients, and a POST that sends a test message to the game clients.
 * AddRoutes registers handlers that share ownership of the service, and Attach supplies the
 * running server and its port. Until Attach is called, the state lists no clients and no broadcast
 * is sent. With admin on, Page embeds a random token that Broadcast demands back in a header; with
 * it off, Broadcast refuses each request. The replies built here all pass through Harden.
 */
#include "Console.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <stdexcept>
#include <vector>

#include "DevServer.h"
#include "GameProtocol.h"
#include "StaticFiles.h"
#include "UpdateService.h"
#include "engine/runtime/Files.h"

namespace fs = std::filesystem;

namespace devserver {
namespace {

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Whatever a page shows, markup in it stays inert: no inline script or style runs, nothing
// loads from elsewhere, and no other site may frame the page to steer a click on its button.
void Harden(HttpResponse& res) {
  // With default-src 'none', a kind of resource not named in this list is blocked, so a page that
  // starts to use fonts, for example, needs an entry for them here.
  res.headers.emplace_back("Content-Security-Policy",
                           "default-src 'none'; script-src 'self'; style-src 'self'; "
                           "connect-src 'self'; img-src 'self' data:; base-uri 'none'; "
                           "form-action 'none'; frame-ancestors 'none'");
  res.headers.emplace_back("X-Frame-Options", "DENY");
  res.headers.emplace_back("X-Content-Type-Options", "nosniff");
  res.headers.emplace_back("Referrer-Policy", "no-referrer");
}

HttpResponse Text(int status, std::string text) {
  HttpResponse res{status, "text/plain; charset=utf-8", std::move(text) + "\n"};
  Harden(res);
  return res;
}

// Sixteen random bytes from OpenSSL become 32 hex digits, high half first: 0xAF gives "af". It
// throws when there is no randomness, so the service is never built with a predictable token.
std::string RandomToken() {
  unsigned char bytes[16];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw std::runtime_error("no random bytes for a token");
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

void String(Writer& w, std::string_view s) { w.String(s.data(), rapidjson::SizeType(s.size())); }

// Null means either that v is no object or that the key is absent, which spares callers a type
// check at each level. The pointer leads into the document and is valid only as long as that is.
const rapidjson::Value* Member(const rapidjson::Value& v, const char* key) {
  if (!v.IsObject()) return nullptr;
  auto it = v.FindMember(key);
  return it == v.MemberEnd() ? nullptr : &it->value;
}

// A missing value and one of another type both come out as null, so a badly typed field does not
// spoil the whole reply.
void StringOrNull(Writer& w, const rapidjson::Value* v) {
  if (v && v->IsString())
    w.String(v->GetString(), v->GetStringLength());
  else
    w.Null();
}

// The releases file as the page shows it: each channel's current version and the packages it
// offers, with each package's size where the file is under the root (-1 where it is not).
void WriteReleases(Writer& w, const fs::path& root) {
  w.Key("releases");
  w.StartObject();
  w.Key("file");
  String(w, UpdateService::kReleasesFile);
  auto text = engine::ReadFileBytes(root / UpdateService::kReleasesFile);
  rapidjson::Document doc;
  std::string error;
  if (!text)
    error = "no releases file (nothing published yet)";
  else if (doc.Parse(text->data(), text->size()).HasParseError() || !doc.IsObject())
    error = "the releases file is not a JSON object";
  // The keys are the same with or without an error: after one, minAppVersion is null and channels
  // is an empty array, and doc is not looked at.
  w.Key("error");
  if (error.empty())
    w.Null();
  else
    String(w, error);
  w.Key("minAppVersion");
  StringOrNull(w, error.empty() ? Member(doc, "minAppVersion") : nullptr);
  w.Key("channels");
  w.StartArray();
  const rapidjson::Value* channels = error.empty() ? Member(doc, "channels") : nullptr;
  if (channels && channels->IsObject()) {
    StaticFiles files(root);
    for (const auto& channel : channels->GetObject()) {
      w.StartObject();
      w.Key("name");
      w.String(channel.name.GetString(), channel.name.GetStringLength());
      w.Key("current");
      StringOrNull(w, Member(channel.value, "current"));
      w.Key("packages");
      w.StartArray();
      const rapidjson::Value* packages = Member(channel.value, "packages");
      if (packages && packages->IsObject()) {
        for (const auto& package : packages->GetObject()) {
          w.StartObject();
          w.Key("from");
          w.String(package.name.GetString(), package.name.GetStringLength());
          const rapidjson::Value* url = Member(package.value, "url");
          std::string path = url && url->IsString() ? url->GetString() : "";
          w.Key("url");
          String(w, path);
          // Resolve is given the path as a request would carry it, encoded and with a leading
          // slash. An empty path or one that already begins with a slash is not looked up.
          StaticFile found;
          if (!path.empty() && path[0] != '/')
            found = files.Resolve("/" + StaticFiles::EncodePath(path));
          w.Key("bytes");
          w.Int64(found.status == FileLookup::Found ? int64_t(found.size) : -1);
          w.EndObject();
        }
      }
      w.EndArray();
      w.EndObject();
    }
  }
  w.EndArray();
  w.EndObject();
}

}  // namespace

// Without admin the token stays empty, and Page then leaves it out.
ConsoleService::ConsoleService(const fs::path& root, ServerLog& log, bool admin)
    : root_(root), log_(log), admin_(admin), token_(admin ? RandomToken() : "") {}

void ConsoleService::AddRoutes(Routes& routes) {
  // Each handler below that captures self keeps the service alive as long as the routes. The
  // object must already be owned by a shared_ptr, otherwise shared_from_this throws; it cannot be
  // called from the constructor.
  auto self = shared_from_this();
  // The handler stores the bare pointers, so type and body must outlive the routes, as literals
  // and constants do.
  auto file = [](const char* type, const char* body) {
    return [type, body](const HttpRequest&) {
      HttpResponse res{200, type, body};
      Harden(res);
      return res;
    };
  };
  routes.Add("GET", std::string(kPagePath), [self](const HttpRequest&) { return self->Page(); });
  routes.Add("GET", "/console/console.css", file("text/css; charset=utf-8", kConsoleCss));
  routes.Add("GET", "/console/console.js", file("text/javascript; charset=utf-8", kConsoleScript));
  routes.Add("GET", "/console/state", [self](const HttpRequest&) { return self->State(); });
  routes.Post("/console/broadcast",
              [self](const HttpRequest& request) { return self->Broadcast(request); });
}

// Keeps a plain pointer, so the server must outlive the requests handled here. The port has to be
// the one browsers connect to, because Broadcast compares it with the origin.
void ConsoleService::Attach(DevServer& server, uint16_t port) {
  server_ = &server;
  port_ = port;
}

HttpResponse ConsoleService::Page() const {
  std::string page = kConsoleHtml;
  const std::string mark = "<!--admin-->";
  // The token is hex: nothing in it needs escaping.
  std::string meta = admin_ ? "<meta name=\"console-token\" content=\"" + token_ + "\">" : "";
  // Works on a copy of the page. With admin off, the mark is replaced by nothing.
  if (size_t at = page.find(mark); at != std::string::npos) page.replace(at, mark.size(), meta);
  HttpResponse res{200, "text/html; charset=utf-8", std::move(page)};
  Harden(res);
  return res;
}

HttpResponse ConsoleService::State() const {
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  w.Key("admin");
  w.Bool(admin_);
  w.Key("events");
  String(w, kEventsPath);
  WriteReleases(w, root_);
  w.Key("clients");
  w.StartArray();
  // Null until Attach; the array is then written empty, so the page finds the same keys.
  if (server_)
    for (const GameClientInfo& c : server_->GameClients()) {
      w.StartObject();
      w.Key("id");
      w.Uint64(c.id);
      w.Key("address");
      String(w, c.address);
      w.Key("messagesIn");
      w.Uint64(c.messagesIn);
      w.Key("messagesOut");
      w.Uint64(c.messagesOut);
      w.Key("bytesIn");
      w.Uint64(c.bytesIn);
      w.Key("bytesOut");
      w.Uint64(c.bytesOut);
      w.EndObject();
    }
  w.EndArray();
  w.EndObject();
  // Reading the buffer as a C string loses nothing: the writer escapes zero characters inside
  // strings.
  HttpResponse res{200, "application/json; charset=utf-8", buf.GetString()};
  // The page asks every second: its reads would bury the log they show.
  res.quiet = true;
  Harden(res);
  return res;
}

// Lays out four bytes of command id, highest first, then two bytes of text length, lowest first,
// then the text. A text of 300 bytes has the length bytes 0x2C 0x01. The length must fit in 16
// bits, so it has to be checked before the call.
std::string ConsoleService::BroadcastMessage(std::string_view text) {
  auto id = static_cast<uint32_t>(GameCommand::kBroadcast);
  std::string out{char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
  out += char(text.size() & 0xFF);
  out += char(text.size() >> 8);
  out += text;
  return out;
}

HttpResponse ConsoleService::Broadcast(const HttpRequest& request) {
  // Must stay ahead of the token test: with admin off token_ is empty, and an empty header would
  // equal it.
  if (!admin_)
    return Text(403, "the console is read-only: start gameshell-devserver with --console-admin");
  // A page of another site may post here (a form needs no permission), so the origin is
  // checked, and the token, which only a page of this origin can read, must come along in a
  // header that a cross-site request cannot set without asking first.
  std::string_view origin = request.Header("origin");
  const std::string port = std::to_string(port_);
  if (!origin.empty() && origin != "https://127.0.0.1:" + port &&
      origin != "https://localhost:" + port)
    return Text(403, "refused: a request from another site");
  std::string_view site = request.Header("sec-fetch-site");
  if (!site.empty() && site != "same-origin" && site != "none")
    return Text(403, "refused: a request from another site");
  std::string_view token = request.Header(kTokenHeader);
  // The sizes are compared first because CRYPTO_memcmp reads that many bytes from both sides. Its
  // running time does not depend on where the first difference is, so it tells nothing about how
  // much of a guess was right.
  if (token.size() != token_.size() ||
      CRYPTO_memcmp(token.data(), token_.data(), token.size()) != 0)
    return Text(403, "refused: the console token is missing or wrong");
  if (!server_) return Text(503, "the server is not running yet");
  std::string text = request.body.empty() ? "test message from the console" : request.body;
  // The limit counts bytes, not characters, and is applied before BroadcastMessage writes the
  // length into its two bytes.
  if (text.size() > kMaxBroadcastText)
    return Text(413,
                "a test message holds at most " + std::to_string(kMaxBroadcastText) + " bytes");
  size_t sent = server_->Broadcast(BroadcastMessage(text));
  // Logs the size and the number of clients, not the text itself.
  log_.Info("console: broadcast " + std::to_string(text.size()) + " bytes to " +
            std::to_string(sent) + " clients");
  rapidjson::StringBuffer buf;
  Writer w(buf);
  w.StartObject();
  w.Key("sent");
  w.Uint64(sent);
  w.EndObject();
  HttpResponse res{200, "application/json; charset=utf-8", buf.GetString()};
  Harden(res);
  return res;
}

}  // namespace devserver
