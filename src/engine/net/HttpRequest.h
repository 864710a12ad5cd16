// An HTTP(S) GET or form POST, a file:// read, or a texture download, on one shared libcurl
// multi handle that the frame loop advances in its hand-off step: starting or waiting for a
// request never blocks a frame, and completions are seen on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/Asset.h"
#include "engine/runtime/Routine.h"

namespace engine::net {

enum class HttpResult {
  InProgress,
  Success,
  ConnectionError,      // no answer: bad URL, host not found, refused, TLS failure, missing file
  ProtocolError,        // the server answered with a status of 400 or more
  DataProcessingError,  // the answer came but its body could not be used (not an image)
};

class HttpRequest {
 public:
  enum class Kind { Get, PostForm, Texture };

  static std::unique_ptr<HttpRequest> Get(std::string url);
  // The fields go out in the given order as a URL-encoded form body.
  static std::unique_ptr<HttpRequest> PostForm(
      std::string url, const std::vector<std::pair<std::string, std::string>>& fields);
  // A GET whose body is decoded (PNG or JPEG) once it has arrived.
  static std::unique_ptr<HttpRequest> GetTexture(std::string url);

  HttpRequest(Kind kind, std::string url, std::string body = {});
  ~HttpRequest();  // aborts a transfer still running
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  // Before Send: the transfer fails as a connection error once less than a byte a second
  // has arrived for `seconds` in a row (waiting for the answer included). 0, the default:
  // it may wait for ever.
  void SetStallTimeout(int seconds) { stallSeconds_ = seconds; }
  // Starts the transfer. Redirects are followed; no time-out is set unless asked for above.
  // Sending twice throws.
  void Send();
  // Stops a running transfer; it ends as a connection error "aborted".
  void Abort();

  bool isDone() const { return result_ != HttpResult::InProgress; }
  HttpResult result() const { return result_; }
  // The curl error text for a connection error, the status line ("HTTP/1.1 404 Not Found")
  // for a protocol error, the decoder's reason for a data processing error.
  const std::string& error() const { return error_; }
  long responseCode() const { return responseCode_; }
  // 0..1 by the announced length; 0 while no length is known; 1 once done.
  float downloadProgress() const;
  uint64_t downloadedBytes() const { return received_; }
  const std::string& url() const { return url_; }

  // The body as received (also for protocol errors).
  const std::string& text() const { return body_; }
  std::string TakeData() { return std::move(body_); }
  // Texture requests that succeeded: the decoded image as a new texture, once.
  std::unique_ptr<Texture2D> TakeTexture();

  // For routines: co_await request->Done(); resumes in the first frame that sees it done.
  detail::WaitAwaiter Done() {
    return Until([this] { return isDone(); });
  }

  // Advances every running transfer without waiting (the frame loop does this each frame).
  static void Poll();
  // Starts opening the HTTP client library on a worker, so the first request finds it ready.
  static void OpenClientInBackground();
  // Transfers that have been sent and have not finished.
  static size_t Running();

  // libcurl callbacks.
  size_t OnBody(const char* data, size_t n);
  size_t OnHeader(const char* data, size_t n);
  void OnProgress(int64_t total, int64_t now);

 private:
  void Finish(int curlCode);
  void Fail(HttpResult result, std::string error);
  void Release();

  Kind kind_;
  std::string url_;
  std::string postBody_;
  void* easy_ = nullptr;     // CURL*
  void* headers_ = nullptr;  // curl_slist*
  bool sent_ = false;
  int stallSeconds_ = 0;
  HttpResult result_ = HttpResult::InProgress;
  std::string error_;
  char errorBuffer_[256] = {};
  long responseCode_ = 0;
  std::string statusLine_;
  std::string body_;
  uint64_t received_ = 0;
  int64_t announced_ = 0;
  std::unique_ptr<Texture2D::Decoded> decoded_;
};

}  // namespace engine::net
