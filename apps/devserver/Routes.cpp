/*
 * Stores handlers under their exact method and path, and answers lookups with an empty view or
 * nullptr when nothing matches.
 */
#include "Routes.h"

namespace devserver {

std::string_view HttpRequest::Header(std::string_view name) const {
  auto it = headers.find(std::string(name));
  return it == headers.end() ? std::string_view{} : std::string_view(it->second);
}

void Routes::Add(std::string method, std::string path, RouteHandler handler) {
  handlers_[{std::move(method), std::move(path)}] = std::move(handler);
}

const RouteHandler* Routes::Find(std::string_view method, std::string_view path) const {
  auto it = handlers_.find(std::pair<std::string, std::string>(method, path));
  return it == handlers_.end() ? nullptr : &it->second;
}

bool Routes::HasPath(std::string_view path) const {
  // The map is ordered by method first, so a path alone can't be looked up and every key is
  // checked.
  for (const auto& [key, handler] : handlers_)
    if (key.second == path) return true;
  return false;
}

}  // namespace devserver
