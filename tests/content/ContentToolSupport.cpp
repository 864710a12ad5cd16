/*
 * Prepares files for the content tests, starts the tool they check and reads back what it made. A
 * test writes a source tree, runs the tool on it through the shell, then looks at the exit status,
 * the output and the files. The helpers keep no state between calls and meet only in the paths a
 * test hands them. A key that cannot be made or an archive that cannot be extracted is reported by
 * an exception.
 */
#include "content/ContentToolSupport.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

#include "shell/zip/ZipUtility.h"

namespace fs = std::filesystem;

namespace gstest {

ProcResult RunContentTool(const std::vector<std::string>& args) {
  std::string cmd = std::string("'") + GS_CONTENT_EXE + "'";
  // The quotes keep spaces in a word, so "a b" reaches the tool as one argument; a word must hold
  // no single quote itself.
  for (const std::string& a : args) cmd += " '" + a + "'";
  return RunShell(cmd);
}

void WriteTextFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadWholeFile(const fs::path& path) {
  // A file that cannot be opened gives an empty string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void MakeContentSource(const fs::path& src) {
  WriteTextFile(src / "VersionConfig.json", R"({"appName": "TestGame", "bundleCache": 7})");
  WriteTextFile(src / "bundles" / "ui" / "title.txt", "Title v1");
  WriteTextFile(src / "bundles" / "ui" / "help.txt", "Help text");
  WriteTextFile(src / "bundles" / "common" / "names.txt", "alpha beta");
  WriteTextFile(src / "lua" / "Main.lua", "print('main')\n");
}

std::string MakeEd25519Key(const fs::path& keyFile, const fs::path& pubFile) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  if (!key) throw std::runtime_error("cannot make an Ed25519 key");
  auto pem = [&](bool isPrivate) {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (isPrivate)
      PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    else
      PEM_write_bio_PUBKEY(bio.get(), key.get());
    char* data = nullptr;
    // The pointer leads into the BIO's own buffer, so the bytes are copied into a string before
    // the BIO is freed.
    long n = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, size_t(n));
  };
  WriteTextFile(keyFile, pem(true));
  std::string pub = pem(false);
  WriteTextFile(pubFile, pub);
  return pub;
}

std::map<std::string, std::string> ZipFiles(const fs::path& archive) {
  TempDir out;
  if (!LuaFramework::ZipUtility::UnzipFile(archive.string(), out.str()))
    throw std::runtime_error("cannot extract " + archive.string());
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(out.path()))
    if (e.is_regular_file())
      files[e.path().lexically_relative(out.path()).generic_string()] = ReadWholeFile(e.path());
  return files;
}

}  // namespace gstest
