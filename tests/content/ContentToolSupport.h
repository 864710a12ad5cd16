// Helpers for tests that drive the real gameshell-content program: running it, a small
// content source to build, Ed25519 keys, and reading files and zip archives back.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace gstest {

// gameshell-content with the words given (each quoted for the shell).
ProcResult RunContentTool(const std::vector<std::string>& args);

void WriteTextFile(const std::filesystem::path& path, const std::string& text);
std::string ReadWholeFile(const std::filesystem::path& path);

// A content source with bundles "ui" (two texts), "common" (one text), one Lua script and a
// VersionConfig.json holding appName "TestGame" and bundleCache 7.
void MakeContentSource(const std::filesystem::path& src);

// A fresh Ed25519 key pair: the private key written as PEM to keyFile, the public key's PEM
// returned (and written to pubFile).
std::string MakeEd25519Key(const std::filesystem::path& keyFile,
                           const std::filesystem::path& pubFile);

// Every file of a zip archive by entry name, extracted through a scratch folder.
std::map<std::string, std::string> ZipFiles(const std::filesystem::path& archive);

}  // namespace gstest
