/*
 * Lays out a starter project in a new or empty folder and prints the commands that build and start
 * it. The random values and the key pair are made before the first write, so a failing random
 * source leaves the disk untouched. The settings text is then put together from them, the starter
 * files, settings and project file are written, and the private key comes last. A failed write
 * ends the command but leaves the earlier files, so a second run in that folder is refused as not
 * empty.
 */
#include "NewCommand.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "StarterFiles.h"
#include "shell/content/ContentFiles.h"
#include "shell/content/Project.h"

namespace fs = std::filesystem;

namespace {

// Letters and digits from the system's random source; nothing when it fails.
std::optional<std::string> RandomText(size_t n) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string raw(n, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(raw.data()), int(n)) != 1) return std::nullopt;
  // 62 letters: 256 % 62 leaves a bias of under 2 % per letter, no concern for these keys.
  for (char& c : raw) c = kAlphabet[static_cast<unsigned char>(c) % 62];
  return raw;
}

struct KeyPair {
  std::string privatePem, publicPem;
};

std::optional<KeyPair> MakeKeyPair() {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
      EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
  if (!key) return std::nullopt;
  // Writes either half of the key to a memory BIO. The null cipher leaves the private half
  // unencrypted, so reading it for signing needs no passphrase.
  auto pem = [&](bool priv) -> std::optional<std::string> {
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    int ok =
        priv ? PEM_write_bio_PrivateKey(bio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr)
             : PEM_write_bio_PUBKEY(bio.get(), key.get());
    if (!bio || ok != 1) return std::nullopt;
    char* data = nullptr;
    long len = BIO_get_mem_data(bio.get(), &data);
    // The memory belongs to the BIO and carries no terminating zero, so it is copied by length
    // before the BIO is freed.
    return std::string(data, size_t(len));
  };
  auto priv = pem(true), pub = pem(false);
  if (!priv || !pub) return std::nullopt;
  return KeyPair{*priv, *pub};
}

// Newlines are escaped because the public key's PEM spans several lines. Other control characters
// are passed through unescaped, so callers must not supply them; RunNewCommand strips them from
// the project name.
std::string JsonText(const std::string& s) {
  std::string o = "\"";
  for (char c : s) {
    if (c == '\n')
      o += "\\n";
    else if (c == '"' || c == '\\')
      o += std::string("\\") + c;
    else
      o += c;
  }
  return o + "\"";
}

// The search resumes after each match in the source text, so inserted text is not searched again
// and a project named "@NAME@" cannot loop. from must not be empty, or the position would never
// advance.
std::string Replace(std::string_view text, std::string_view from, const std::string& to) {
  std::string out;
  size_t at = 0;
  for (size_t hit; (hit = text.find(from, at)) != std::string_view::npos; at = hit + from.size())
    out.append(text.substr(at, hit - at)).append(to);
  return out.append(text.substr(at));
}

}  // namespace

int RunNewCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1 || args[0].starts_with("--")) {
    err << "usage: new DIR\n";
    return 2;
  }
  const fs::path dir = fs::absolute(args[0]).lexically_normal();
  std::error_code ec;
  // The inner tests run just when the path exists: a missing path passes, while a plain file or a
  // folder with contents is refused.
  if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec))) {
    err << "new: " << dir.string() << " already exists and is not an empty folder\n";
    return 1;
  }
  // "demo/" normalizes to a path ending in a separator, which has no file name; its parent path
  // then ends in "demo". Quotes, backslashes and control characters become '_', because the name
  // is also put into the starter files without escaping.
  std::string name = (dir.has_filename() ? dir : dir.parent_path()).filename().string();
  for (char& c : name)
    if (c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20) c = '_';

  auto apiCode = RandomText(32);
  auto fileKey = RandomText(11);
  unsigned char transform = 0;
  auto keys = MakeKeyPair();
  if (!apiCode || !fileKey || !keys || RAND_bytes(&transform, 1) != 1) {
    err << "new: cannot make the project's keys (the system's random source failed)\n";
    return 1;
  }
  // encryptionValue is 11 plus the random byte modulo 200, so it lies between 11 and 210: a byte
  // of 255 gives 11 + 55 = 66.
  const std::string settings =
      "{\n"
      "  \"appName\": " +
      JsonText(name) +
      ",\n"
      "  \"appVersion\": \"1.0.1\",\n"
      "  \"clientType\": \"android\",\n"
      "  \"platform\": \"linux\",\n"
      "  \"rootUrl\": \"https://127.0.0.1:8443/\",\n"
      "  \"apiCode\": " +
      JsonText(*apiCode) +
      ",\n"
      "  \"md5FileNameKey\": " +
      JsonText(*fileKey) +
      ",\n"
      "  \"encryptionValue\": " +
      std::to_string(11 + transform % 200) +
      ",\n"
      "  \"encryptionDivisors\": [7, 13],\n"
      "  \"packagePublicKey\": " +
      JsonText(keys->publicPem) +
      "\n"
      "}\n";

  // Paths are relative to the project folder, and missing parent folders are made on the way, so
  // the files can be written in whatever order is wanted.
  auto write = [&](const fs::path& rel, const std::string& bytes) {
    const fs::path p = dir / rel;
    fs::create_directories(p.parent_path(), ec);
    if (ec || !WriteAll(p, bytes)) {
      err << "new: cannot write " << p.string() << "\n";
      return false;
    }
    return true;
  };
  // The name is substituted in the files' contents only; their paths are used as they stand.
  for (const StarterFile& f : StarterFiles())
    if (!write(fs::path(f.path), Replace(f.bytes, "@NAME@", name))) return 1;
  if (!write("app/gameshell.json", settings) ||
      !write(Project::kFile,
             "{\"content\": \"content\", \"app\": \"app\", \"keys\": \"keys\"}\n") ||
      !write(".gitignore", "keys/\nbuild/\n"))
    return 1;
  // The private key is the one secret here: its folder is its owner's alone before it is written.
  fs::create_directories(dir / "keys", ec);
  // This replaces the folder's permissions instead of adding to them, which drops group and other
  // access. If the folder could not be made, this call fails too, so the one test of ec below
  // covers both steps.
  fs::permissions(dir / "keys", fs::perms::owner_all, ec);
  if (ec || !write("keys/package-private.pem", keys->privatePem)) return 1;
  fs::permissions(dir / "keys/package-private.pem", fs::perms::owner_read | fs::perms::owner_write,
                  ec);
  // The commands repeat DIR as it was typed, so a relative path works from the folder the user is
  // in.
  out << "new: " << name << " in " << dir.string() << "\n"
      << "  gameshell-content app " << args[0] << " " << (fs::path(args[0]) / "build/app").string()
      << "\n  gameshell --app " << (fs::path(args[0]) / "build/app").string() << "\n";
  return 0;
}
