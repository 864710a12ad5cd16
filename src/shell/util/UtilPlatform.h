// Util's platform services: the clipboard, the store page of an application, and the entry
// points of mini-program hosts, which do nothing here.
#pragma once

#include <functional>
#include <string>

namespace LuaFramework {

class UtilPlatform {
 public:
  // Puts text on the clipboard (the system's in a window), then calls done once and lets it
  // go.
  static void CopyTextToClipboard(const std::string& text, std::function<void()> done);
  // Calls callback once with the clipboard's text and lets it go; nothing without one.
  static void GetClipboardData(std::function<void(std::string)> callback);
  // Opens "market://details?id=" + appPkg with the desktop's URL opener and logs what it
  // opened. A phone would hand it to the store application marketPkg; the desktop opener
  // picks its own handler.
  static void CallAndroidMarket(const std::string& appPkg, const std::string& marketPkg);
};

}  // namespace LuaFramework
