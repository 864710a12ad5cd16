// Request routing of the devserver's HTTPS side: handlers for exact (method, path) pairs,
// kept free of Beast so services can register routes from light translation units.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devserver {

struct HttpRequest {
  std::string method;                          // "GET", "POST", ...
  std::string target;                          // as sent: path plus query
  std::string path;                            // target without the query, not percent-decoded
  std::string query;                           // after '?', empty when none
  std::map<std::string, std::string> headers;  // field names lower-cased
  std::string body;

  // The header value or empty. name in lower case.
  std::string_view Header(std::string_view name) const;
};

struct HttpResponse {
  HttpResponse() = default;
  HttpResponse(int s, std::string type, std::string text)
      : status(s), contentType(std::move(type)), body(std::move(text)) {}

  int status = 200;
  std::string contentType = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // sent besides the usual ones
  bool quiet = false;                                        // not logged when answered with 200
};

using RouteHandler = std::function<HttpResponse(const HttpRequest&)>;

class Routes {
 public:
  // Registers a handler; a second one for the same method and path replaces the first.
  void Add(std::string method, std::string path, RouteHandler handler);
  void Post(std::string path, RouteHandler handler) {
    Add("POST", std::move(path), std::move(handler));
  }

  // The handler for exactly this method and path, or nullptr.
  const RouteHandler* Find(std::string_view method, std::string_view path) const;
  // True when some method has a handler for path (a 405 rather than a 404).
  bool HasPath(std::string_view path) const;

 private:
  std::map<std::pair<std::string, std::string>, RouteHandler, std::less<>> handlers_;
};

}  // namespace devserver
