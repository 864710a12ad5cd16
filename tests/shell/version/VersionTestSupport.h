// Shared by the update tests: a start-up screen tree as the boot layout has it, an application
// folder with packaged content and start-up texts, and a loopback HTTP source whose body is
// released in parts.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "engine/object/GameObject.h"
#include "engine/object/Transform.h"
#include "engine/runtime/Application.h"
#include "engine/runtime/Resources.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "engine/ui/widgets/Button.h"
#include "shell/ui/bind/IStatus.h"
#include "shell/version/UIStartUp.h"

namespace versiontest {

namespace fs = std::filesystem;

inline engine::GameObject* Child(engine::GameObject* parent, const std::string& name) {
  engine::GameObject* go = engine::GameObject::Create(name);
  go->transform()->SetParent(parent->transform(), false);
  return go;
}

inline engine::GameObject* TextChild(engine::GameObject* parent, const std::string& name,
                                     const std::string& text = "layout") {
  engine::GameObject* go = Child(parent, name);
  go->AddComponent<engine::Text>()->SetText(text);
  return go;
}

// A button with its label child "Text".
inline engine::GameObject* ButtonChild(engine::GameObject* parent, const std::string& name) {
  engine::GameObject* go = Child(parent, name);
  go->AddComponent<engine::Button>();
  TextChild(go, "Text", name + " label");
  return go;
}

// The screen's object with the tree under its child "UIStartUp"; the component added last,
// as a loaded layout does.
inline LuaFramework::UIStartUp* BuildStartUpScreen() {
  engine::GameObject* root = engine::GameObject::Create("StartUp");
  engine::GameObject* panel = Child(root, "UIStartUp");
  TextChild(Child(panel, "Top"), "textVersion");
  engine::GameObject* bottom = Child(panel, "Bottom");
  for (const char* name : {"textTip", "textPercent", "textInfo"}) TextChild(bottom, name);
  engine::GameObject* progress = Child(bottom, "Progress");
  Child(progress, "bar")->AddComponent<engine::Image>()->SetFillAmount(0.5f);
  engine::GameObject* pop = Child(panel, "Pop");
  // One look object per status, as the boot layout's switcher has them.
  auto* looks = pop->AddComponent<IStatus>();
  looks->uitype = UIType::SceneObject;
  for (int i = 0; i < 4; ++i) looks->AddItem(Child(pop, "look" + std::to_string(i)));
  engine::GameObject* center = Child(pop, "Center");
  TextChild(center, "textContext");
  for (const char* name : {"btnQuit", "btnRetry", "btnFlow", "btnGo"}) ButtonChild(center, name);
  return root->AddComponent<LuaFramework::UIStartUp>();
}

inline engine::Transform* At(LuaFramework::UIStartUp* screen, const std::string& path) {
  return screen->transform()->Find("UIStartUp/" + path);
}
inline std::string TextAt(LuaFramework::UIStartUp* screen, const std::string& path) {
  return At(screen, path)->gameObject()->GetComponent<engine::Text>()->text();
}
inline bool ShownAt(LuaFramework::UIStartUp* screen, const std::string& path) {
  return At(screen, path)->gameObject()->activeSelf();
}
inline void Click(LuaFramework::UIStartUp* screen, const std::string& button) {
  At(screen, "Pop/Center/" + button)
      ->gameObject()
      ->GetComponent<engine::Button>()
      ->onClick()
      .Invoke();
}

inline void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Start-up texts "tip0".."tip15", with the formats where the shell fills something in.
inline std::string TipsText() {
  std::string text;
  for (int i = 0; i < 16; ++i) {
    std::string line = "tip" + std::to_string(i);
    if (i == 2 || i == 3 || i == 5) line += " {0}";
    text += line + (i < 15 ? "\r\n" : "");
  }
  return text;
}

// Keys and signatures made by the openssl tool, as a release pipeline would make them.
struct SigningKey {
  gstest::TempDir dir;
  std::string publicPem;
  std::string Sign(const std::string& file) const {
    auto r = gstest::RunShell("openssl pkeyutl -sign -rawin -inkey " + dir.str() + "/key.pem -in " +
                              file + " -out " + file + ".sig");
    EXPECT_EQ(r.status, 0) << r.output;
    return ReadFile(file + ".sig");
  }
  SigningKey() {
    auto r = gstest::RunShell("openssl genpkey -algorithm ed25519 -out " + dir.str() +
                              "/key.pem && openssl pkey -in " + dir.str() +
                              "/key.pem -pubout -out " + dir.str() + "/pub.pem");
    EXPECT_EQ(r.status, 0) << r.output;
    publicPem = ReadFile(dir.path() / "pub.pem");
  }
};

inline std::string FileUrl(const fs::path& path) { return "file://" + path.string(); }

// One HTTP response on loopback: the headers and the first `first` body bytes at once, the
// rest when Release is called. Serves a single request.
class SlowSource {
 public:
  SlowSource(std::string body, size_t first) : body_(std::move(body)), first_(first) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    getsockname(listen_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    listen(listen_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SlowSource() {
    Release();
    shutdown(listen_, SHUT_RDWR);
    close(listen_);
    thread_.join();
  }
  std::string Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    cv_.notify_all();
  }

 private:
  void Serve() {
    int c = accept(listen_, nullptr, nullptr);
    if (c < 0) return;
    std::string request;
    char buf[1024];
    while (request.find("\r\n\r\n") == std::string::npos) {
      ssize_t n = read(c, buf, sizeof buf);
      if (n <= 0) break;
      request.append(buf, static_cast<size_t>(n));
    }
    std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                       "\r\nConnection: close\r\n\r\n";
    Send(c, head + body_.substr(0, first_));
    {
      std::unique_lock lock(mutex_);
      cv_.wait(lock, [&] { return released_; });
    }
    Send(c, body_.substr(first_));
    close(c);
  }
  static void Send(int c, const std::string& s) {
    size_t off = 0;
    while (off < s.size()) {
      ssize_t n = send(c, s.data() + off, s.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }

  std::string body_;
  size_t first_;
  int listen_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool released_ = false;
};

}  // namespace versiontest
