// What the content tool checks before it builds: layouts against the type registry (component
// types, field names and value types, asset references, object paths), scripts with LuaJIT's
// parser, and an app's Resources kit (boot scene, string files). Each finding carries where
// it is and how to fix it, so a mistake shows at build time instead of as a puzzle at run time.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct Finding {
  bool error = true;  // false: a warning
  std::string file;
  int line = 1, column = 1;
  std::string message;
  std::string hint;  // how to fix it; may be empty
};

// Bundle names ("ui/start", lower case, no extension) and the asset names each will hold.
using BundleAssets = std::map<std::string, std::set<std::string>>;

class ContentChecker {
 public:
  explicit ContentChecker(const BundleAssets& bundles) : bundles_(bundles) {}

  // A scene or template; ownBundle is the bundle the layout is in ("" for Resources/ scenes).
  void CheckLayout(const std::string& file, std::string_view text, const std::string& ownBundle);
  // A skeleton file: read as the player reads it (bones, slots and attachments named, no cycles,
  // bounded counts), then every attachment's sprite looked up among its bundle's assets.
  void CheckSkeleton(const std::string& file, std::string_view text, const std::string& ownBundle);
  // A Lua script, with LuaJIT's parser (nothing is run).
  void CheckScript(const std::string& file, std::string_view text);
  // The boot's base bundles.
  void CheckRequiredBundles(const std::string& source);
  // An app folder's Resources/: the boot scene "main" with the Main component, "Restart", and
  // the start-up screen's string files (string_<lang>.txt, CRLF line ends).
  void CheckResourcesKit(const std::filesystem::path& resources);

  const std::vector<Finding>& findings() const { return findings_; }
  // Prints every finding as "file:line:column: error: message (hint)"; true when the build must
  // stop (an error, or any finding with warningsAsErrors).
  bool Report(std::ostream& err, bool warningsAsErrors) const;

  void Add(Finding f) { findings_.push_back(std::move(f)); }

 private:
  const BundleAssets& bundles_;
  std::vector<Finding> findings_;
};
