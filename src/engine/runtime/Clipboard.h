// The clipboard text. Headless it is the process's own; a window puts the system clipboard
// in its place while it is open (Install), and the in-process text is used again after it.
// Main thread only.
#pragma once

#include <functional>
#include <string>

namespace engine {

class Clipboard {
 public:
  static void SetText(const std::string& text);
  static std::string GetText();

  // Routes SetText/GetText to a backend (the window's); Uninstall goes back to the
  // in-process text. The text lives outside the game, so a Restart keeps it.
  static void Install(std::function<void(const std::string&)> set,
                      std::function<std::string()> get);
  static void Uninstall();
};

}  // namespace engine
