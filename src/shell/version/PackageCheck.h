// Checks a downloaded update package before any of it is extracted: its length against the
// announced size, its SHA-256 against the announced digest, and its detached Ed25519
// signature against the build's public key. Packages carry scripts, so none of this is
// optional once the service or the build asks for it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace LuaFramework {

class PackageCheck {
 public:
  // Nothing when the package passes, else the reason. size <= 0 and an empty sha256 are
  // not checked.
  static std::optional<std::string> CheckContent(std::span<const uint8_t> package, int64_t size,
                                                 std::string_view sha256);
  // Nothing when signature is a valid raw 64-byte Ed25519 signature of the whole package by
  // the key in publicKeyPem, else the reason.
  static std::optional<std::string> CheckSignature(std::span<const uint8_t> package,
                                                   std::span<const uint8_t> signature,
                                                   const std::string& publicKeyPem);
  // The digest as 64 lowercase hex digits.
  static std::string Sha256Hex(std::span<const uint8_t> bytes);
};

}  // namespace LuaFramework
