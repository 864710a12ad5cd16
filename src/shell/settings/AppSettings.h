// The build settings of an application, read from its folder's gameshell.json: the update
// service, the shared secrets and the content keys. The player and the content tool read the
// same file, so client and content always agree.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/runtime/Result.h"

namespace LuaFramework {

struct AppSettings {
  std::string appName = "gameshell";  // product name, also the default data folder name
  std::string appVersion = "1.0.0";   // the application's version string
  std::string rootUrl;                // update service base URL, ends in "/"
  std::string apiCode;                // update API code, shared with the update service
  std::string md5FileNameKey;         // 11-character prefix of hashed file names
  int32_t encryptionValue = 0;        // offset of the resource byte transform
  int32_t encryptionDivisor1 = 1;     // its two divisors, both positive
  int32_t encryptionDivisor2 = 1;
  std::string clientType = "android";
  std::string platform;
  // Ed25519 public key (PEM) that update packages must be signed with. Without one, no
  // package is extracted unless allowUnsignedPackages says so.
  std::string packagePublicKey;
  // Only an explicit true: packages are taken unsigned, checked by the size and SHA-256 the
  // update service announces (the player warns of it at every start).
  bool allowUnsignedPackages = false;
  // The most bytes one extraction of packaged or downloaded content may write (4 GiB).
  int64_t maxExtractBytes = int64_t{4} << 30;
  // The sorting layers in drawing order ("sortingLayers": names, "Default" first).
  std::vector<std::string> sortingLayers{"Default"};
  // The names of the application's object layers 8, 9, ... in order ("layers"; "" leaves
  // one unnamed). Layers 0 to 7 are the engine's (engine/object/ObjectLayer.h).
  std::vector<std::string> layers;

  // Reads DIR/gameshell.json. Missing members keep the defaults above; a missing or
  // malformed file, or invalid values (a divisor below 1), fail with the reason.
  static engine::Result<AppSettings> Load(const std::string& appDir);

  // The settings in use (set by the player or the content tool at start-up).
  static const AppSettings& Current();
  // Makes these the settings in use, copies them into AppConst and sets the sorting and object
  // layers.
  static void Apply(const AppSettings& s);
};

}  // namespace LuaFramework
