/*
 * Both calls look up one function-local state each time and prefer an installed function over the
 * stored string.
 */
#include "engine/runtime/Clipboard.h"

#include <utility>

namespace engine {

namespace {
struct State {
  std::string text;
  std::function<void(const std::string&)> set;
  std::function<std::string()> get;
};
State& Current() {
  static State s;
  return s;
}
}  // namespace

void Clipboard::SetText(const std::string& text) {
  State& s = Current();
  // With a setter installed the stored string keeps its earlier value, which is what GetText gives
  // again after Uninstall.
  if (s.set)
    s.set(text);
  else
    s.text = text;
}

std::string Clipboard::GetText() {
  State& s = Current();
  return s.get ? s.get() : s.text;
}

void Clipboard::Install(std::function<void(const std::string&)> set,
                        std::function<std::string()> get) {
  State& s = Current();
  s.set = std::move(set);
  s.get = std::move(get);
}

void Clipboard::Uninstall() { Install(nullptr, nullptr); }

}  // namespace engine
