/*
 * Starts the server process, waits until its output holds the finished line with the port, then
 * keeps that port and the CA file path. Fetch builds on both: it runs curl through the shell
 * against the server's URL and gathers exit code, status, headers and body from curl's output and
 * two scratch files.
 */
#include "DevServerProcess.h"

#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "TestSupport.h"

namespace gstest {
namespace {

// Empty until the line is complete: while its newline is unread, a port such as 54321 could still
// be cut to 543.
std::string LineValue(const std::string& text, const std::string& prefix) {
  size_t at = text.find(prefix);
  if (at == std::string::npos) return {};
  size_t end = text.find('\n', at);
  if (end == std::string::npos) return {};
  return text.substr(at + prefix.size(), end - at - prefix.size());
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

Fetched Fetch(const DevServerProcess& server, const std::filesystem::path& scratch,
              const std::string& path, const std::string& options, const std::string& host) {
  const std::filesystem::path body = scratch / "body", headers = scratch / "headers";
  // Old files go first, so a request that writes none reads back as empty and not as the previous
  // reply.
  std::filesystem::remove(body);
  std::filesystem::remove(headers);
  auto r = RunShell("curl -s --max-time 10 --path-as-is --cacert '" + server.caFile() + "' -D '" +
                    headers.string() + "' -o '" + body.string() + "' -w '%{http_code}' " + options +
                    " '" + server.Url(host) + path + "'");
  Fetched f;
  f.curlExit = r.status;
  f.status = std::atoi(r.output.c_str());
  f.headers = FileText(headers);
  f.body = FileText(body);
  return f;
}

namespace {

std::vector<std::string> Args(const std::string& root, const std::vector<std::string>& extra) {
  std::vector<std::string> args{GS_DEVSERVER_EXE, "--port", "0", "--root", root};
  args.insert(args.end(), extra.begin(), extra.end());
  return args;
}

}  // namespace

DevServerProcess::DevServerProcess(const std::string& root, const std::vector<std::string>& extra)
    : ChildProcess(Args(root, extra)) {
  const std::string listening = "devserver: listening on https://127.0.0.1:";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (LineValue(Output(), listening).empty()) {
    if (std::chrono::steady_clock::now() > deadline || !ReadSome(100)) {
      Stop(SIGKILL);
      throw std::runtime_error("devserver did not start:\n" + Output());
    }
  }
  port_ = static_cast<uint16_t>(std::stoi(LineValue(Output(), listening)));
  // Not waited for: this line must already be in the output when the listening line is complete.
  caFile_ = LineValue(Output(), "devserver: ca-file ");
}

std::string DevServerProcess::Url(const std::string& host) const {
  return "https://" + host + ":" + std::to_string(port_);
}

}  // namespace gstest
