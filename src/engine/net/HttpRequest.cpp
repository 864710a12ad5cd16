#include "engine/net/HttpRequest.h"

#include <curl/curl.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <string>

#include "engine/net/FramePoll.h"
#include "engine/net/Tls.h"
#include "engine/net/Url.h"
#include "engine/runtime/Clock.h"
#include "engine/runtime/FrameLoop.h"
#include "engine/runtime/SharedLibrary.h"

namespace engine::net {

namespace {

// libcurl is opened at run time (engine/runtime/SharedLibrary): the player starts opening
// it on a worker once its boot scene is up, so the process start does not wait for it and
// its many dependencies; the first request comes after the boot's fixed waits.
constexpr char kCurlLibrary[] = "libcurl.so.4";

#define GS_CURL_FUNCTIONS(X)    \
  X(curl_, easy_cleanup)        \
  X(curl_, easy_getinfo)        \
  X(curl_, easy_init)           \
  X(curl_, easy_setopt)         \
  X(curl_, easy_strerror)       \
  X(curl_, free)                \
  X(curl_, global_cleanup)      \
  X(curl_, global_init)         \
  X(curl_, multi_add_handle)    \
  X(curl_, multi_cleanup)       \
  X(curl_, multi_info_read)     \
  X(curl_, multi_init)          \
  X(curl_, multi_perform)       \
  X(curl_, multi_poll)          \
  X(curl_, multi_remove_handle) \
  X(curl_, multi_strerror)      \
  X(curl_, slist_append)        \
  X(curl_, slist_free_all)      \
  X(curl_, url)                 \
  X(curl_, url_cleanup)         \
  X(curl_, url_get)             \
  X(curl_, url_set)             \
  X(curl_, url_strerror)

GS_SHARED_LIBRARY_API(CurlApi, GS_CURL_FUNCTIONS)

const CurlApi& Curl() {
  static const CurlApi api = LoadApi<CurlApi>(kCurlLibrary);
  return api;
}

FrameLoop::Idle IdleWait(double until, int wakeFd);

struct Multi {
  CURLM* handle = nullptr;
  int running = 0;
  size_t active = 0;   // handles added and not yet released
  unsigned trust = 0;  // the trusted set the pooled connections were verified under
  detail::FramePoll poll{"http", [] { HttpRequest::Poll(); }};

  std::string error;  // why there is no HTTP client (then handle stays null)

  Multi() {
    if (!Curl().error.empty()) {
      error = "no HTTP client: " + Curl().error;
      return;
    }
    Curl().global_init(CURL_GLOBAL_DEFAULT);
    handle = Curl().multi_init();
    FrameLoop::SetIdleWaiter(IdleWait);
  }
  ~Multi() {
    if (!handle) return;
    FrameLoop::SetIdleWaiter(nullptr);
    Curl().multi_cleanup(handle);
    Curl().global_cleanup();
  }
};

Multi& TheMulti() {
  static Multi m;
  return m;
}

// Spends a frame's idle time moving transfers along (connecting, the TLS handshake, the
// answer arriving), so a request is not held to one step per frame. Completions stay queued
// for Poll, which hands them out in the frame's own step; a finished transfer lets the next
// frame begin early.
FrameLoop::Idle IdleWait(double until, int wakeFd) {
  Multi& m = TheMulti();
  if (m.active == 0) return FrameLoop::Idle::Nothing;
  Clock& clock = FrameLoop::clock();
  int before = m.running;
  Curl().multi_perform(m.handle, &m.running);  // picks up requests added during the frame
  if (m.running < before) return FrameLoop::Idle::Ready;
  double left = until - clock.Now();
  // Nothing in flight, or too little time for a poll: the frame loop waits by itself.
  if (m.running == 0 || left <= 0.001) return FrameLoop::Idle::Nothing;
  curl_waitfd wake{wakeFd, CURL_WAIT_POLLIN, 0};
  int numfds = 0;
  Curl().multi_poll(m.handle, &wake, 1, int(left * 1000), &numfds);
  before = m.running;
  Curl().multi_perform(m.handle, &m.running);
  return m.running < before ? FrameLoop::Idle::Ready : FrameLoop::Idle::Waited;
}

size_t BodyThunk(char* data, size_t size, size_t n, void* self) {
  return static_cast<HttpRequest*>(self)->OnBody(data, size * n);
}
size_t HeaderThunk(char* data, size_t size, size_t n, void* self) {
  return static_cast<HttpRequest*>(self)->OnHeader(data, size * n);
}
int ProgressThunk(void* self, curl_off_t dltotal, curl_off_t dlnow, curl_off_t, curl_off_t) {
  static_cast<HttpRequest*>(self)->OnProgress(dltotal, dlnow);
  return 0;
}
CURLcode SslContextThunk(CURL*, void* sslCtx, void*) {
  detail::AddExtraCas(SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslCtx)));
  return CURLE_OK;
}

// curl guesses a scheme for a bare host name and accepts "http:///x"; the requests here
// want an absolute URL with a host (or a file URL), so they are checked first.
std::string CheckUrl(const std::string& url) {
  CURLU* u = Curl().url();
  CURLUcode rc = Curl().url_set(u, CURLUPART_URL, url.c_str(), 0);
  std::string problem;
  if (rc != CURLUE_OK) {
    problem = std::string("URL rejected: ") + Curl().url_strerror(rc);
  } else {
    char* scheme = nullptr;
    Curl().url_get(u, CURLUPART_SCHEME, &scheme, 0);
    std::string s = scheme ? scheme : "";
    Curl().free(scheme);
    if (s != "http" && s != "https" && s != "file") problem = "unsupported scheme '" + s + "'";
  }
  Curl().url_cleanup(u);
  return problem;
}

bool IsHttps(const std::string& url) {
  constexpr std::string_view kScheme = "https:";
  if (url.size() < kScheme.size()) return false;
  for (size_t i = 0; i < kScheme.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i]) return false;
  return true;
}

}  // namespace

std::unique_ptr<HttpRequest> HttpRequest::Get(std::string url) {
  return std::make_unique<HttpRequest>(Kind::Get, std::move(url));
}

std::unique_ptr<HttpRequest> HttpRequest::PostForm(
    std::string url, const std::vector<std::pair<std::string, std::string>>& fields) {
  return std::make_unique<HttpRequest>(Kind::PostForm, std::move(url), FormEncode(fields));
}

std::unique_ptr<HttpRequest> HttpRequest::GetTexture(std::string url) {
  return std::make_unique<HttpRequest>(Kind::Texture, std::move(url));
}

HttpRequest::HttpRequest(Kind kind, std::string url, std::string body)
    : kind_(kind), url_(std::move(url)), postBody_(std::move(body)) {}

HttpRequest::~HttpRequest() { Release(); }

void HttpRequest::Send() {
  if (sent_) throw std::runtime_error("HttpRequest::Send: the request was sent already");
  sent_ = true;
  Multi& m = TheMulti();
  if (!m.handle) return Fail(HttpResult::ConnectionError, m.error);
  if (std::string problem = CheckUrl(url_); !problem.empty())
    return Fail(HttpResult::ConnectionError, problem);

  bool trustChanged = m.trust != detail::TrustGeneration();
  if (trustChanged && m.active == 0) {
    // A new multi handle has no pooled connections from before the change.
    Curl().multi_cleanup(m.handle);
    m.handle = Curl().multi_init();
    m.trust = detail::TrustGeneration();
    trustChanged = false;
  }
  CURL* e = Curl().easy_init();
  easy_ = e;
  Curl().easy_setopt(e, CURLOPT_URL, url_.c_str());
  Curl().easy_setopt(e, CURLOPT_PRIVATE, this);
  Curl().easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  Curl().easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https,file");
  Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  Curl().easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  Curl().easy_setopt(e, CURLOPT_ERRORBUFFER, errorBuffer_);
  Curl().easy_setopt(e, CURLOPT_WRITEFUNCTION, &BodyThunk);
  Curl().easy_setopt(e, CURLOPT_WRITEDATA, this);
  Curl().easy_setopt(e, CURLOPT_HEADERFUNCTION, &HeaderThunk);
  Curl().easy_setopt(e, CURLOPT_HEADERDATA, this);
  Curl().easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
  Curl().easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &ProgressThunk);
  Curl().easy_setopt(e, CURLOPT_XFERINFODATA, this);
  // The system store as a hashed folder: each handshake reads only the issuers it needs,
  // where the single bundle file would be parsed whole, on the main thread, per connection.
  Curl().easy_setopt(e, CURLOPT_CAINFO, nullptr);
  Curl().easy_setopt(e, CURLOPT_CAPATH, kSystemCaFolder);
  if (!ExtraCaFile().empty()) Curl().easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &SslContextThunk);
  if (trustChanged) Curl().easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
  if (limits_.lowSpeedSeconds > 0) {
    Curl().easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, std::max(limits_.lowSpeedBytes, 1L));
    Curl().easy_setopt(e, CURLOPT_LOW_SPEED_TIME, limits_.lowSpeedSeconds);
    // The speed check starts with the transfer: a server that takes the connection and never
    // finishes the handshake is bounded here.
    Curl().easy_setopt(e, CURLOPT_CONNECTTIMEOUT, limits_.lowSpeedSeconds);
  }
  if (limits_.maxBodyBytes > 0)
    Curl().easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(limits_.maxBodyBytes));
  if (limits_.httpsOnly && IsHttps(url_))
    Curl().easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  if (kind_ == Kind::PostForm) {
    Curl().easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(postBody_.size()));
    Curl().easy_setopt(e, CURLOPT_POSTFIELDS, postBody_.c_str());
    // curl otherwise holds larger bodies back for a second waiting for "100 Continue".
    headers_ = Curl().slist_append(nullptr, "Expect:");
    Curl().easy_setopt(e, CURLOPT_HTTPHEADER, headers_);
  }
  if (CURLMcode rc = Curl().multi_add_handle(m.handle, e); rc != CURLM_OK) {
    Curl().easy_cleanup(e);
    easy_ = nullptr;
    return Fail(HttpResult::ConnectionError, Curl().multi_strerror(rc));
  }
  ++m.active;
  m.poll.Install();
}

void HttpRequest::Abort() {
  if (!easy_) return;
  Release();
  Fail(HttpResult::ConnectionError, "aborted");
}

float HttpRequest::downloadProgress() const {
  if (isDone()) return 1.0f;
  if (announced_ <= 0) return 0.0f;
  double p = double(received_) / double(announced_);
  return p > 1 ? 1.0f : float(p);
}

std::unique_ptr<Texture2D> HttpRequest::TakeTexture() {
  if (!decoded_) return nullptr;
  auto t = std::make_unique<Texture2D>();
  t->width = decoded_->width;
  t->height = decoded_->height;
  t->pixels = std::move(decoded_->pixels);
  decoded_.reset();
  return t;
}

size_t HttpRequest::OnBody(const char* data, size_t n) {
  if (limits_.maxBodyBytes > 0 && received_ + n > limits_.maxBodyBytes) {
    overLimit_ = true;
    return 0;  // anything but n ends the transfer; nothing past the limit is kept
  }
  body_.append(data, n);
  received_ += n;
  return n;
}

size_t HttpRequest::OnHeader(const char* data, size_t n) {
  std::string_view line(data, n);
  // Every response of a redirect chain starts with a status line; the last one stays.
  if (line.starts_with("HTTP/")) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    statusLine_ = std::string(line);
    body_.clear();  // bodies of redirect answers are not the answer
    received_ = 0;
  }
  return n;
}

void HttpRequest::OnProgress(int64_t total, int64_t /*now*/) { announced_ = total; }

void HttpRequest::Finish(int curlCode) {
  CURL* e = static_cast<CURL*>(easy_);
  if (overLimit_ || curlCode == CURLE_FILESIZE_EXCEEDED) {
    Release();
    return Fail(HttpResult::ConnectionError,
                "the answer is larger than " + std::to_string(limits_.maxBodyBytes) + " bytes");
  }
  if (curlCode != CURLE_OK) {
    std::string text = errorBuffer_[0] ? errorBuffer_ : Curl().easy_strerror(CURLcode(curlCode));
    Release();
    return Fail(HttpResult::ConnectionError, text);
  }
  Curl().easy_getinfo(e, CURLINFO_RESPONSE_CODE, &responseCode_);
  Release();
  if (responseCode_ >= 400) {
    return Fail(HttpResult::ProtocolError,
                statusLine_.empty() ? "HTTP " + std::to_string(responseCode_) : statusLine_);
  }
  if (kind_ == Kind::Texture) {
    auto d = Texture2D::Decode(body_);
    if (!d) return Fail(HttpResult::DataProcessingError, d.error());
    decoded_ = std::make_unique<Texture2D::Decoded>(std::move(d.value()));
  }
  result_ = HttpResult::Success;
}

void HttpRequest::Fail(HttpResult result, std::string error) {
  result_ = result;
  error_ = std::move(error);
}

void HttpRequest::Release() {
  if (easy_) {
    Multi& m = TheMulti();
    Curl().multi_remove_handle(m.handle, static_cast<CURL*>(easy_));
    --m.active;
    Curl().easy_cleanup(static_cast<CURL*>(easy_));
    easy_ = nullptr;
  }
  if (headers_) {
    Curl().slist_free_all(static_cast<curl_slist*>(headers_));
    headers_ = nullptr;
  }
}

void HttpRequest::Poll() {
  Multi& m = TheMulti();
  if (!m.handle) return;
  Curl().multi_perform(m.handle, &m.running);
  int left = 0;
  while (CURLMsg* msg = Curl().multi_info_read(m.handle, &left)) {
    if (msg->msg != CURLMSG_DONE) continue;
    HttpRequest* r = nullptr;
    Curl().easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &r);
    // Finish removes the handle, which invalidates msg: copy the code first.
    int code = msg->data.result;
    if (r) r->Finish(code);
  }
}

size_t HttpRequest::Running() { return TheMulti().active; }

void HttpRequest::OpenClientInBackground() { SharedLibrary::OpenInBackground(kCurlLibrary); }

}  // namespace engine::net
