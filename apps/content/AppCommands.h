// The content tool's "app" command: a complete application folder from a content source, with
// the packaged content archive and version file the client extracts on its first start.
#pragma once

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Where an application folder keeps its packaged content.
struct AppFolder {
  static constexpr const char* kPackaged = "StreamingAssets";
  static constexpr const char* kVersionFile = "VersionConfig.bytes";

  // DIR/StreamingAssets/<clientType>.zip
  static std::filesystem::path Archive(const std::filesystem::path& dir,
                                       const std::string& clientType) {
    return dir / kPackaged / (clientType + ".zip");
  }
  static std::filesystem::path VersionFile(const std::filesystem::path& dir) {
    return dir / kPackaged / kVersionFile;
  }
};

// app SRC APPDIR [--version V] [--root-url URL] [--settings FILE] [--allow-unsigned]: builds
// SRC's bundles into APPDIR/StreamingAssets/<clientType>.zip under their data-folder names,
// writes the version file there (SRC/VersionConfig.json's fields, version V, needUnpack,
// rootUrl and versionUrl from URL), and copies appDir's Resources and gameshell.json (or
// FILE; rootUrl replaced by URL). Settings without a packagePublicKey fail unless
// --allow-unsigned is given, which writes "allowUnsignedPackages": true into the app's copy.
// Without --app (appDir empty) the app template is that of the project SRC is in (SRC may be
// the project's root: its content source is then built); outside a project that is an error.
// The content and the template's Resources kit are checked first (--warnings-as-errors).
// Returns 0 done, 1 failed, 2 usage error.
int RunAppCommand(const std::vector<std::string>& args, const std::optional<std::string>& appDir,
                  std::ostream& out, std::ostream& err);
