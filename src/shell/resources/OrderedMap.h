// A string-keyed map that walks in insertion order with O(1) look-up, insertion and removal:
// the per-frame release checks take the first qualifying entry in the order entries came.
#pragma once

#include <list>
#include <string>
#include <unordered_map>
#include <utility>

namespace Framework {

template <class V>
class OrderedMap {
 public:
  using List = std::list<std::pair<std::string, V>>;
  using iterator = typename List::iterator;

  V* Find(const std::string& key) {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
  }
  // Inserts at the end, or replaces the value in place (keeping its position).
  V& Put(const std::string& key, V value) {
    if (V* v = Find(key)) return *v = std::move(value);
    items_.emplace_back(key, std::move(value));
    index_.emplace(key, std::prev(items_.end()));
    return items_.back().second;
  }
  bool Erase(const std::string& key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    items_.erase(it->second);
    index_.erase(it);
    return true;
  }
  iterator Erase(iterator at) {
    index_.erase(at->first);
    return items_.erase(at);
  }
  void Clear() {
    items_.clear();
    index_.clear();
  }
  size_t size() const { return items_.size(); }
  bool empty() const { return items_.empty(); }
  iterator begin() { return items_.begin(); }
  iterator end() { return items_.end(); }

 private:
  List items_;
  std::unordered_map<std::string, iterator> index_;
};

}  // namespace Framework
